/*
 * Turns a symbol name into coloured SVG text. The name is looked up in a table built from a
 * resource, its row names an icon file, and svg() rewrites a copy of that file's bytes with the
 * wanted colour and line width. Table and file cache live as long as the process, so a changed
 * icon file shows only after a restart.
 */
#include "SorvelDesignSystem/SymbolTable.h"

#include "SorvelStorage/AppInfo.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QMutex>

namespace sorvel::design::SymbolTable {

namespace {

const QMap<QString, SymbolGlyph>& table() {
    // Built on the first call; threads that arrive meanwhile wait for it. If the resource does not
    // open, the map stays empty and every name is unknown.
    static const QMap<QString, SymbolGlyph> map = [] {
        QMap<QString, SymbolGlyph> result;
        QFile file(QStringLiteral(":/sorvel/design/Symbols.tsv"));
        if (!file.open(QIODevice::ReadOnly)) return result;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            if (raw.isEmpty() || raw.startsWith('#')) continue;
            const QList<QByteArray> fields = raw.split('\t');
            if (fields.size() < 3) continue;
            // A later row for the same name replaces the earlier one. Only the exact word fill
            // sets the flag: the fields star.fill, star, fill give {star, true}.
            result.insert(QString::fromUtf8(fields[0]), {QString::fromUtf8(fields[1]), fields[2] == "fill"});
        }
        return result;
    }();
    return map;
}

QByteArray fileBytes(const QString& lucideName) {
    // Painted items draw on the render thread, one per window: the cache takes a lock.
    // The files are a few hundred bytes each.
    static QMutex lock;
    static QHash<QString, QByteArray> cache;
    QMutexLocker locker(&lock);
    const auto found = cache.constFind(lucideName);
    if (found != cache.constEnd()) return *found;
    QFile file(iconsDirectory() + u'/' + lucideName + QStringLiteral(".svg"));
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // A failed read is kept as empty bytes, so a missing file is not tried again.
    cache.insert(lucideName, bytes);
    return bytes;
}

} // namespace

std::optional<SymbolGlyph> glyph(const QString& symbolName) {
    const auto found = table().constFind(symbolName);
    if (found == table().constEnd()) return std::nullopt;
    return *found;
}

QStringList symbolNames() {
    return table().keys();
}

QString iconsDirectory() {
    return AppInfo::resourcesDirectory() + QStringLiteral("/Icons");
}

QByteArray svg(const QString& symbolName, const QColor& color, double strokeWidth) {
    const auto g = glyph(symbolName);
    if (!g) return {};
    QByteArray bytes = fileBytes(g->lucideName);
    if (bytes.isEmpty()) return {};
    const QByteArray rgb = color.name(QColor::HexRgb).toLatin1();
    const QByteArray alpha = QByteArray::number(color.alphaF());
    // Plain text matching: an icon that writes the attribute differently keeps its own stroke.
    // HexRgb drops the alpha, hence the separate opacity: red with alpha 128 gives "#ff0000" and
    // "0.501961".
    bytes.replace("stroke=\"currentColor\"", "stroke=\"" + rgb + "\" stroke-opacity=\"" + alpha + "\"");
    bytes.replace("stroke-width=\"2\"", "stroke-width=\"" + QByteArray::number(strokeWidth) + "\"");
    if (g->filled) bytes.replace("fill=\"none\"", "fill=\"" + rgb + "\" fill-opacity=\"" + alpha + "\"");
    return bytes;
}

} // namespace sorvel::design::SymbolTable
