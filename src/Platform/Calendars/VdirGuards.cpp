#include "Platform/Calendars/VdirReading.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// libical's guards: its errors kept from ending the process, its trees freed without recursion, and
// its reading of a text kept linear: the text measured before libical sees it, then handed over in
// pieces that cost their own length, under the read's budget.

namespace sorvel::platform::VdirCalendars {

void quietLibical() {
    static std::once_flag once;
    std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

void freeAll(icalcomponent* root) {
    std::vector<icalcomponent*> stack{root};
    while (!stack.empty()) {
        icalcomponent* top = stack.back();
        if (icalcomponent* child = icalcomponent_get_first_component(top, ICAL_ANY_COMPONENT)) {
            icalcomponent_remove_component(top, child);
            stack.push_back(child);
            continue;
        }
        stack.pop_back();
        icalcomponent_free(top);
    }
}

namespace {

// The buffer libical reads a text's pieces into (TMP_BUF_SIZE of its parser).
constexpr std::size_t pieceBuffer = 80;

// A string read as libical reads one (icalparser_string_line_generator): each piece runs up to and
// with the next line feed, at most a buffer less one byte; where no line feed follows anywhere, up
// to and with the next carriage return, whose piece ends in a line feed instead of its last byte.
// The text ends at its first NUL; a UTF-8 mark at its start is skipped. libical finds each piece's
// end by searching the rest of the text, so a line cost the square of its length; here the search
// stays within the piece.
class Pieces {
public:
    explicit Pieces(const QByteArray& text)
        : m_at(text.constData())
        , m_end(text.constData() + text.size()) {
        if (const void* nul = std::memchr(m_at, '\0', std::size_t(m_end - m_at)))
            m_end = static_cast<const char*>(nul);
        if (m_end - m_at >= 3 && std::memcmp(m_at, "\xEF\xBB\xBF", 3) == 0) m_at += 3;
        m_lastFeed = static_cast<const char*>(memrchr(m_at, '\n', std::size_t(m_end - m_at)));
        m_lastReturn = static_cast<const char*>(memrchr(m_at, '\r', std::size_t(m_end - m_at)));
    }

    // The next piece into out, NUL-ended, for a buffer of `buffer` bytes; its length, 0 at the end.
    std::size_t next(char* out, std::size_t buffer) {
        const std::size_t room = std::min(std::size_t(m_end - m_at), buffer - 1);
        if (room == 0) return 0;
        std::size_t size = room;
        const bool feedAhead = m_lastFeed && m_lastFeed >= m_at;
        const bool returnInstead = !feedAhead && m_lastReturn && m_lastReturn >= m_at;
        if (feedAhead || returnInstead)
            if (const void* stop = std::memchr(m_at, feedAhead ? '\n' : '\r', room))
                size = std::size_t(static_cast<const char*>(stop) - m_at) + 1;
        std::memcpy(out, m_at, size);
        if (returnInstead) out[size - 1] = '\n';
        out[size] = '\0';
        m_at += size;
        return size;
    }

private:
    const char* m_at;
    const char* m_end;
    const char* m_lastFeed = nullptr;
    const char* m_lastReturn = nullptr;
};

// The content lines libical makes of those pieces (icalparser_get_line): pieces join while a piece
// filled the buffer without ending its line, or while the line so far ends in a line feed and the
// next piece starts with a space or a tab, the feed (with a return before it) and that first
// character taken out. A line is kept only until it is longer than the bound.
class Lines {
public:
    explicit Lines(const QByteArray& text)
        : m_pieces(text) {}

    // The next line without its line end, or its first lineBytes and more bytes when it is longer;
    // false at the end of the text.
    bool next(std::string& line) {
        line.clear();
        for (;;) {
            if (m_size > 0) {
                m_full = m_size == pieceBuffer - 1 && m_piece[m_size - 1] != '\n';
                if (m_continued) {
                    m_continued = false;
                    line.pop_back();
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    line.append(m_piece + 1, m_size - 1);
                } else {
                    line.append(m_piece, m_size);
                }
                m_size = 0;
                if (qsizetype(line.size()) > lineBytes + 2) return true;
            }
            m_size = m_pieces.next(m_piece, pieceBuffer);
            if (m_size == 0) {
                if (line.empty()) return false;
                break;
            }
            if (line.size() > 1 && line.back() == '\n' && (m_piece[0] == ' ' || m_piece[0] == '\t'))
                m_continued = true;
            else if (!m_full)
                break;
        }
        if (line.size() > 1 && line.back() == '\n') {
            line.pop_back();
            if (line.back() == '\r') line.pop_back();
        }
        return true;
    }

private:
    Pieces m_pieces;
    char m_piece[pieceBuffer] = {};
    std::size_t m_size = 0;
    bool m_continued = false;
    bool m_full = false;
};

bool sameLetters(std::string_view text, std::string_view upper) {
    return text.size() == upper.size() &&
           std::equal(text.begin(), text.end(), upper.begin(),
                      [](char a, char b) { return (a >= 'a' && a <= 'z' ? char(a - 32) : a) == b; });
}

// The properties libical splits at commas into one value each.
bool listProperty(std::string_view name) {
    for (const std::string_view list : {"EXDATE", "RDATE", "CATEGORIES", "RESOURCES", "FREEBUSY"})
        if (sameLetters(name, list)) return true;
    return false;
}

// What libical makes of one content line as far as the bounds go: a component's edge, or a
// property's parameters and values.
struct LineShape {
    enum class Edge { none, begin, end } edge = Edge::none;
    int parameters = 0;
    int values = 0;
};

// The line cut where libical cuts it (parser_get_next_char): a separator counts neither as the
// first character of its part, nor after a backslash, nor inside double quotes. One pass: the name
// up to ";" or ":", the parameters up to the ":" before the value, and for a list property its
// values at ",".
LineShape shapeOf(std::string_view line) {
    LineShape shape;
    enum class Part { name, parameter, value } part = Part::name;
    std::size_t start = 0;
    bool quoted = false;
    bool list = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (i == start || line[i - 1] == '\\') continue;
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        const bool ends = part == Part::value ? c == ',' : c == ';' || c == ':';
        if (!ends) continue;
        if (part == Part::name) {
            std::string_view name = line.substr(0, i);
            while (!name.empty() && std::strchr(" \t\n\v\f\r", name.back()))
                name.remove_suffix(1);
            if (sameLetters(name, "BEGIN") || sameLetters(name, "END")) {
                shape.edge = sameLetters(name, "BEGIN") ? LineShape::Edge::begin : LineShape::Edge::end;
                return shape;
            }
            list = listProperty(name);
        } else if (part == Part::parameter) {
            ++shape.parameters;
        } else {
            ++shape.values;
        }
        if (c == ':') {
            part = Part::value;
            if (!list) return shape;
            shape.values = 1;
        } else if (c == ';') {
            part = Part::parameter;
        }
        start = i + 1;
        quoted = false;
    }
    return shape;
}

} // namespace

std::optional<Breach> breachOf(const QByteArray& text) {
    Lines lines(text);
    std::string line;
    int depth = 0;
    while (lines.next(line)) {
        if (qsizetype(line.size()) > lineBytes)
            return Breach{QStringLiteral("line"),
                          QStringLiteral("строка длиннее %1 байт - не прочитан").arg(lineBytes)};
        const LineShape shape = shapeOf(line);
        if (shape.edge == LineShape::Edge::begin && ++depth > nestingDepth)
            return Breach{QStringLiteral("depth"),
                          QStringLiteral("вложенность глубже %1 - не прочитан").arg(nestingDepth)};
        if (shape.edge == LineShape::Edge::end) depth = std::max(0, depth - 1);
        if (shape.parameters > parametersPerProperty)
            return Breach{
                QStringLiteral("parameters"),
                QStringLiteral("у свойства больше %1 параметров - не прочитан").arg(parametersPerProperty)};
        if (shape.values > valuesPerProperty)
            return Breach{
                QStringLiteral("values"),
                QStringLiteral("у свойства больше %1 значений - не прочитан").arg(valuesPerProperty)};
    }
    return std::nullopt;
}

namespace {

// What libical reads a text from: its pieces, and the budget asked on the way.
struct Feed {
    Pieces pieces;
    ReadBudget* budget = nullptr;
    std::size_t sinceAsked = 0;
    bool stopped = false;
};

char* nextPiece(char* out, std::size_t buffer, void* data) {
    Feed& feed = *static_cast<Feed*>(data);
    if (feed.stopped) return nullptr;
    if (feed.budget && feed.sinceAsked >= std::size_t(lineBytes)) {
        feed.sinceAsked = 0;
        if (feed.budget->spent()) {
            feed.stopped = true;
            return nullptr;
        }
    }
    const std::size_t size = feed.pieces.next(out, buffer);
    feed.sinceAsked += size;
    return size ? out : nullptr;
}

} // namespace

Parsed parsed(const QByteArray& text, ReadBudget* budget) {
    Parsed result;
    result.breach = breachOf(text);
    if (result.breach) return result;
    quietLibical();
    Feed feed{Pieces(text), budget};
    icalparser* parser = icalparser_new();
    if (!parser) return result;
    icalparser_set_gen_data(parser, &feed);
    const icalerrorstate malformed = icalerror_get_error_state(ICAL_MALFORMEDDATA_ERROR);
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
    result.root.reset(icalparser_parse(parser, nextPiece));
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, malformed);
    icalparser_free(parser);
    if (feed.stopped) {
        result.root.reset();
        result.outOfTime = true;
    }
    return result;
}

} // namespace sorvel::platform::VdirCalendars
