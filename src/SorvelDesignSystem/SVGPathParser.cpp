/*
 * Builds a QPainterPath from SVG path text in one forward pass. path reads a command letter and
 * hands it to run, which takes numbers from the shared Reader and appends segments until no
 * further number can be read. Control then returns to path, where the next character must be
 * another command or the parse ends. Errors are not reported; they show just as a shorter path.
 */
#include "SorvelDesignSystem/SVGPathParser.h"

#include <optional>

namespace sorvel::design::SVGPathParser {

namespace {

// A cursor over text it does not own, so the viewed string must outlive it. peek needs atEnd to be
// false.
class Reader {
public:
    explicit Reader(QStringView text)
        : m_text(text) {}

    [[nodiscard]] bool atEnd() const { return m_pos >= m_text.size(); }
    [[nodiscard]] QChar peek() const { return m_text.at(m_pos); }
    void advance() { ++m_pos; }

    void skipSeparators() {
        while (!atEnd() && isSeparator(peek()))
            ++m_pos;
    }

    // Sign, digits with at most one point (one digit at least), optional exponent with a digit.
    std::optional<double> number() {
        // Works on a local index and moves m_pos only on success, so a failed read leaves the
        // cursor on the character that path looks at next.
        qsizetype i = m_pos;
        if (i < m_text.size() && (m_text[i] == u'+' || m_text[i] == u'-')) ++i;
        const qsizetype digitsStart = i;
        i = skipDigits(i);
        int digits = int(i - digitsStart);
        // A second point ends the number, so "1.5.5" reads as 1.5 and then .5.
        if (i < m_text.size() && m_text[i] == u'.') {
            const qsizetype fraction = i + 1;
            i = skipDigits(fraction);
            digits += int(i - fraction);
        }
        if (digits == 0) return std::nullopt;
        if (i < m_text.size() && (m_text[i] == u'e' || m_text[i] == u'E')) {
            qsizetype e = i + 1;
            if (e < m_text.size() && (m_text[e] == u'+' || m_text[e] == u'-')) ++e;
            const qsizetype end = skipDigits(e);
            // An exponent mark without digits is not consumed: "2e" gives 2 and leaves the "e" in
            // the text.
            if (end > e) i = end;
        }
        const double value = m_text.sliced(m_pos, i - m_pos).toDouble();
        m_pos = i;
        skipSeparators();
        return value;
    }

private:
    static bool isSeparator(QChar c) {
        return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r' || c == u',';
    }
    [[nodiscard]] qsizetype skipDigits(qsizetype i) const {
        while (i < m_text.size() && m_text[i].isDigit() && m_text[i].unicode() < 128)
            ++i;
        return i;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
};

bool isCommand(QChar c) {
    return c == u'M' || c == u'L' || c == u'H' || c == u'V' || c == u'C' || c == u'Z';
}

// Runs one command's argument groups until a number cannot be read; false ends the whole parse.
bool run(QChar command, Reader& in, QPainterPath& path) {
    if (command == u'M') {
        const auto x = in.number();
        const auto y = x ? in.number() : std::nullopt;
        if (!y) return false;
        path.moveTo(*x, *y);
        // Further pairs after a move are lines: "M0 0 10 0" moves to (0,0) and draws to (10,0).
        command = u'L';
    }
    while (true) {
        // Taken anew for each group, because H and V keep the other coordinate of the point just
        // reached.
        const QPointF current = path.currentPosition();
        if (command == u'L') {
            const auto x = in.number();
            const auto y = x ? in.number() : std::nullopt;
            if (!y) return true;
            path.lineTo(*x, *y);
        } else if (command == u'H' || command == u'V') {
            const auto v = in.number();
            if (!v) return true;
            path.lineTo(command == u'H' ? QPointF(*v, current.y()) : QPointF(current.x(), *v));
        } else {
            // Only C gets here, as path handles Z itself. All six numbers are read before drawing,
            // so an incomplete group adds no curve.
            double n[6];
            for (double& value : n) {
                const auto read = in.number();
                if (!read) return true;
                value = *read;
            }
            path.cubicTo(n[0], n[1], n[2], n[3], n[4], n[5]);
        }
    }
}

} // namespace

QPainterPath path(QStringView text) {
    QPainterPath result;
    Reader in(text);
    while (true) {
        in.skipSeparators();
        if (in.atEnd() || !isCommand(in.peek())) return result;
        const QChar command = in.peek();
        in.advance();
        if (command == u'Z') {
            result.closeSubpath();
            continue;
        }
        if (!run(command, in, result)) return result;
    }
}

} // namespace sorvel::design::SVGPathParser
