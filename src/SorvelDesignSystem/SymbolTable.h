#pragma once

#include <QString>
#include <optional>

namespace sorvel::design {

// A system symbol name drawn with a lucide icon: its file and whether its shapes are filled.
struct SymbolGlyph {
    QString lucideName;
    bool filled = false;
    bool operator==(const SymbolGlyph&) const = default;
};

// The one table from SF Symbol names to lucide-static icons (Symbols.tsv, built into the library).
namespace SymbolTable {
std::optional<SymbolGlyph> glyph(const QString& symbolName);
QStringList symbolNames();
// <resources>/Icons, where the build installs the icons the table names.
QString iconsDirectory();
// The icon's SVG coloured for drawing; empty when the symbol or its file is unknown.
QByteArray svg(const QString& symbolName, const QColor& color, double strokeWidth);
} // namespace SymbolTable

} // namespace sorvel::design
