#include "VaultSearch.h"

#include "Platform/Files/FileSystem.h"
#include "SorvelStorage/Blanks.h"
#include "VaultFileService.h"
#include "VaultText.h"
#include "VaultTextFolding.h"

namespace sorvel::vault::VaultSearch {
namespace {

constexpr qsizetype kWholeLineLimit = 120;

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

qsizetype nextLineBreak(QStringView text, qsizetype from) {
    while (from < text.size() && !isLineBreak(text[from]))
        ++from;
    return from;
}

// The hit of one line: the line is folded again with the way back to its characters, so the
// snippet is cut from the original around the first match.
VaultSearchHit hitOf(const QString& line, const QString& foldedQuery, const VaultNode& node, int lineNumber) {
    const VaultTextFolding folding = VaultTextFolding::fold(line);
    const qsizetype match = folding.text.indexOf(foldedQuery);
    const auto originOf = [&](qsizetype i) { return qsizetype(folding.origin[size_t(i)]); };
    const qsizetype after = match + foldedQuery.size();
    const qsizetype last = originOf(after - 1);
    // The match ends where the next folded character begins, so marks folded away stay with it.
    qsizetype end = after < folding.text.size() ? originOf(after) : line.size();
    if (end <= last) end = last + (line[last].isHighSurrogate() ? 2 : 1);
    return {node.url, withoutLastExtension(node.name), lineNumber, snippet(line, originOf(match), end)};
}

// The hits of one note's text, at most `room` of them. The whole text is folded once without
// the way back; only lines that match are folded again with it.
void searchText(const QString& text, const QString& foldedQuery, const VaultNode& node, qsizetype room,
                QList<VaultSearchHit>& hits) {
    const QString folded = VaultTextFolding::folded(text);
    int lineNumber = 1;
    qsizetype counted = 0;
    // The same line in the original: a line break folds to itself, one for one.
    int originalLine = 1;
    qsizetype originalStart = 0;
    qsizetype from = 0;
    while (room > 0) {
        const qsizetype match = folded.indexOf(foldedQuery, from);
        if (match < 0) break;
        for (; counted < match; ++counted)
            if (isLineBreak(folded[counted])) ++lineNumber;
        for (; originalLine < lineNumber; ++originalLine)
            originalStart = nextLineBreak(text, originalStart) + 1;
        const qsizetype originalEnd = nextLineBreak(text, originalStart);
        hits.append(
            hitOf(text.mid(originalStart, originalEnd - originalStart), foldedQuery, node, lineNumber));
        --room;
        // One hit per line: go on from the next line.
        counted = nextLineBreak(folded, match + foldedQuery.size());
        from = counted + 1;
        if (from > folded.size()) break;
    }
}

bool withinSizeLimit(const QString& path, qint64 fileSizeLimit) {
    const std::optional<qint64> size = platform::FileSystem::size(path);
    if (!size) return fileSizeLimit >= 0;
    return *size <= fileSizeLimit;
}

} // namespace

QString snippet(const QString& line, qsizetype matchStart, qsizetype matchEnd) {
    const QStringView trimmed = trimmedOfSpacesAndTabs(line);
    if (trimmed.size() <= kWholeLineLimit || VaultText::graphemeCount(trimmed.toString()) <= kWholeLineLimit)
        return trimmed.toString();
    const qsizetype start = VaultText::graphemeStep(line, matchStart, -snippetRadius);
    const qsizetype end = VaultText::graphemeStep(line, matchEnd, snippetRadius);
    QString result = trimmedOfSpacesAndTabs(QStringView(line).sliced(start, end - start)).toString();
    if (start > 0) result.prepend(QChar(0x2026));
    if (end < line.size()) result.append(QChar(0x2026));
    return result;
}

QList<VaultSearchHit> search(const QString& query, const QList<VaultNode>& nodes, int resultLimit,
                             qint64 fileSizeLimit, const ReadText& read) {
    QList<VaultSearchHit> hits;
    const QString trimmed = query.trimmed();
    if (trimmed.size() < 2 || VaultText::graphemeCount(trimmed) < 2) return hits;
    const QString foldedQuery = VaultTextFolding::folded(trimmed);
    // An empty needle matches nowhere, and no single line can hold a line break.
    if (foldedQuery.isEmpty() || std::any_of(foldedQuery.cbegin(), foldedQuery.cend(), isLineBreak))
        return hits;
    const ReadText readText =
        read ? read : [](const QString& path) { return VaultFileService().readNote(path); };

    for (const VaultNode& top : nodes) {
        for (const VaultNode& node : top.flattened()) {
            if (node.isDirectory) continue;
            if (hits.size() >= resultLimit) return hits;
            if (!withinSizeLimit(node.url, fileSizeLimit)) continue;
            QString text;
            try {
                text = readText(node.url);
            } catch (...) {
                continue;
            }
            searchText(text, foldedQuery, node, resultLimit - hits.size(), hits);
        }
    }
    return hits;
}

} // namespace sorvel::vault::VaultSearch
