/*
 * Makes two display forms of a title: a short one, taken from its first non-empty line and cut by
 * whole characters rather than UTF-16 units, and the full text trimmed. Both fall back to the same
 * placeholder when only whitespace is left.
 */
#include "SorvelProto/Library/Title.h"

#include "SorvelProto/Library/Graphemes.h"

namespace sorvel::proto::Title {

namespace {

const QString& untitled() {
    static const QString text = QStringLiteral("Без названия");
    return text;
}

// The first non-empty line, split only at characters that are a lone line feed: a CR LF pair is
// one character of its own and does not end a line.
QString firstLine(const QString& text) {
    const QList<qsizetype> marks = Graphemes::boundaries(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i + 1 < marks.size(); ++i) {
        if (marks[i + 1] - marks[i] == 1 && text[marks[i]] == QLatin1Char('\n')) {
            if (marks[i] > start) return text.mid(start, marks[i] - start);
            start = marks[i + 1];
        }
    }
    // Text made only of line feeds comes back as it is; shortTitle() then trims it to nothing and
    // takes the placeholder.
    return start < text.size() ? text.mid(start) : text;
}

bool isEndPunctuation(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char(':') || c == QLatin1Char(';') ||
           c == QLatin1Char('-') || c == QChar(0x2014);
}

} // namespace

QString shortTitle(const QString& title) {
    const QString line = firstLine(title).trimmed();
    if (line.isEmpty()) return untitled();
    const QList<qsizetype> marks = Graphemes::boundaries(line);
    const qsizetype characters = marks.size() - 1;
    if (characters <= 64) return line;
    QString kept = line.left(marks[64]);
    const qsizetype space = kept.lastIndexOf(QLatin1Char(' '));
    if (space >= 0) {
        // Turns the space's UTF-16 offset into the number of characters before it. With 40 before
        // it the cut moves back to the space; with 20 the last word stays cut at 64.
        const qsizetype before = std::lower_bound(marks.cbegin(), marks.cend(), space) - marks.cbegin();
        if (before > 32) kept.truncate(space);
    }
    qsizetype from = 0, to = kept.size();
    while (from < to && isEndPunctuation(kept[from]))
        ++from;
    while (to > from && isEndPunctuation(kept[to - 1]))
        --to;
    return kept.mid(from, to - from) + QChar(0x2026);
}

QString shown(const QString& title) {
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? untitled() : trimmed;
}

} // namespace sorvel::proto::Title
