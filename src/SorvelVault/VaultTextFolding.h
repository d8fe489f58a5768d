#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace sorvel::vault {

// Text folded for matching without case and diacritics and without any locale: canonical
// decomposition, combining marks dropped, case folded. Each folded unit remembers the original
// unit it came from, so a match can be cut out of the original text.
struct VaultTextFolding {
    QString text;
    // origin[i] is the index in the original text of the character text[i] came from.
    std::vector<int> origin;

    static VaultTextFolding fold(QStringView original);
    // The folded form alone, for a query.
    static QString folded(QStringView original);
};

} // namespace sorvel::vault
