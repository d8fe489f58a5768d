#pragma once

#include "SorvelVault/VaultNode.h"

#include <QStringList>
#include <ostream>

namespace sorvel::test {

// A tree in one line: names in order, a folder's entries in braces ("Проекты{План.md} Итоги.md").
inline QString outline(const QList<vault::VaultNode>& nodes) {
    QStringList parts;
    for (const vault::VaultNode& node : nodes) {
        QString part = node.name;
        if (node.isDirectory) part += QLatin1Char('{') + outline(node.children) + QLatin1Char('}');
        parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace sorvel::test

// Readable failures: GoogleTest would print a QString unit by unit.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
