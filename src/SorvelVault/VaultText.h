#pragma once

#include <QString>

namespace sorvel::vault {

// Counts and cuts in user-perceived characters (grapheme clusters), the unit every length of the
// notes folder is given in.
namespace VaultText {

qsizetype graphemeCount(const QString& text);
// The position `count` clusters after (count > 0) or before (count < 0) `position`, stopping at
// the text's ends; a position inside a cluster first moves to that cluster's start (going back)
// or end (going on).
qsizetype graphemeStep(const QString& text, qsizetype position, qsizetype count);

} // namespace VaultText
} // namespace sorvel::vault
