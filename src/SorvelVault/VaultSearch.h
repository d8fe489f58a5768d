#pragma once

#include "VaultNode.h"

#include <QList>
#include <QString>
#include <functional>

namespace sorvel::vault {

// One matching line of a note.
struct VaultSearchHit {
    QString url;
    QString displayName;
    // 1-based.
    int lineNumber = 0;
    QString snippet;

    // "<path>#<line>"
    [[nodiscard]] QString id() const { return url + QLatin1Char('#') + QString::number(lineNumber); }

    friend bool operator==(const VaultSearchHit&, const VaultSearchHit&) = default;
};

// Line-by-line search through the notes of a tree, ignoring case and diacritics.
namespace VaultSearch {

constexpr int defaultResultLimit = 100;
constexpr qint64 defaultFileSizeLimit = 2'000'000;
constexpr int snippetRadius = 60;

// Reads one note's whole text; may throw, and the note is then passed over.
using ReadText = std::function<QString(const QString& path)>;

// One hit per line that holds the trimmed query (at least two characters), files in tree order,
// lines in order, at most resultLimit hits. A file's size is asked before it is read: one over
// fileSizeLimit is never read. Never fails.
QList<VaultSearchHit> search(const QString& query, const QList<VaultNode>& nodes,
                             int resultLimit = defaultResultLimit,
                             qint64 fileSizeLimit = defaultFileSizeLimit, const ReadText& read = {});

// The line trimmed of spaces and tabs when it has at most 120 characters; otherwise the window of
// 60 characters either side of the match [start, end), with "…" where the line goes on.
QString snippet(const QString& line, qsizetype matchStart, qsizetype matchEnd);

} // namespace VaultSearch
} // namespace sorvel::vault
