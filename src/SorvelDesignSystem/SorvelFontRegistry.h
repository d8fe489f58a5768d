#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace sorvel::design {

struct SorvelFontRegistrationFailure {
    QString fileName; // with its extension, e.g. InstrumentSans-Medium.ttf
    QString reason;
    bool operator==(const SorvelFontRegistrationFailure&) const = default;
    [[nodiscard]] QString description() const { return fileName + QStringLiteral(": ") + reason; }
};

// The module's six faces, registered with the application's font database once per process.
namespace SorvelFontRegistry {
const QStringList& bundledFontFileNames();
const QStringList& bundledFontPostScriptNames();
// <resources>/Fonts, where the build installs the files.
QString fontsDirectory();
// Needs a QGuiApplication. After a fully successful run later calls return nothing and do nothing;
// after failures the next call tries again, counting faces already added as registered.
std::vector<SorvelFontRegistrationFailure> registerBundledFonts();
std::vector<SorvelFontRegistrationFailure> registerBundledFonts(const QString& directory);
// The packaged faces with Cyrillic letters that Russian text falls back to, chosen once.
QString cyrillicSansFamily();
QString cyrillicSerifFamily();
} // namespace SorvelFontRegistry

} // namespace sorvel::design
