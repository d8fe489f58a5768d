/*
 * Works on composed copies of both strings, so offsets refer to the composed text and not to the
 * caller's. count() and replaced() both pass through searchable() and then occurrences(), which
 * keeps the number counted equal to the number replaced for the same arguments. No state is kept
 * between calls.
 */
#include "TranscriptMatch.h"

#include "SorvelProto/Library/Graphemes.h"

#include <QList>
#include <algorithm>

namespace sorvel::proto::TranscriptMatch {

namespace {

// Start offsets of the occurrences of needle in haystack (both composed), each on a character
// boundary at both ends.
QList<qsizetype> occurrences(const QString& haystack, const QString& needle) {
    QList<qsizetype> found;
    if (needle.isEmpty() || haystack.size() < needle.size()) return found;
    const QList<qsizetype> bounds = Graphemes::boundaries(haystack);
    const auto onBoundary = [&bounds](qsizetype at) { return std::binary_search(bounds.cbegin(), bounds.cend(), at); };
    qsizetype from = 0;
    while (true) {
        const qsizetype at = haystack.indexOf(needle, from, Qt::CaseSensitive);
        if (at < 0) break;
        // The binary search needs the boundaries in ascending order and with the end of the text
        // among them, or a match in the last characters would be refused.
        if (onBoundary(at) && onBoundary(at + needle.size())) {
            found.append(at);
            // Resuming after the match rules out overlaps: "aa" is found once in "aaa", at 0.
            from = at + needle.size();
        } else {
            // Moves one code unit and not a whole needle, because a valid occurrence may overlap
            // the refused one.
            from = at + 1;
        }
    }
    return found;
}

} // namespace

bool searchable(const QString& find) {
    return Graphemes::count(find.normalized(QString::NormalizationForm_C)) >= 2;
}

int count(const QString& text, const QString& find) {
    if (!searchable(find)) return 0;
    return int(occurrences(text.normalized(QString::NormalizationForm_C), find.normalized(QString::NormalizationForm_C))
                   .size());
}

QString replaced(const QString& text, const QString& find, const QString& replacement) {
    if (!searchable(find)) return text;
    const QString haystack = text.normalized(QString::NormalizationForm_C);
    const QString needle = find.normalized(QString::NormalizationForm_C);
    const QList<qsizetype> found = occurrences(haystack, needle);
    // Without a match the caller's string comes back as it was, not composed.
    if (found.isEmpty()) return text;
    QString out;
    out.reserve(haystack.size());
    qsizetype from = 0;
    for (const qsizetype at : found) {
        out += QStringView(haystack).mid(from, at - from);
        out += replacement;
        from = at + needle.size();
    }
    out += QStringView(haystack).mid(from);
    return out;
}

} // namespace sorvel::proto::TranscriptMatch

namespace sorvel::proto {

QString FindBarRules::countLabel(const QString& find, int matches) {
    return TranscriptMatch::searchable(find) ? QString::number(matches) : QStringLiteral("—");
}

} // namespace sorvel::proto
