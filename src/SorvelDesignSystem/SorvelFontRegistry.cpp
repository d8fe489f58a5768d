/*
 * Adds the bundled font files to Qt's font database and picks installed families for Cyrillic
 * text. Registration works through one process-wide state under a mutex, which remembers the files
 * already added and whether a whole run has succeeded. The family lookups are separate from that
 * state and keep their first answer.
 */
#include "SorvelDesignSystem/SorvelFontRegistry.h"

#include "SorvelStorage/AppInfo.h"

#include <QFile>
#include <QFontDatabase>
#include <QMutex>
#include <QSet>

namespace sorvel::design::SorvelFontRegistry {

namespace {

struct SorvelFontRegistrationState {
    QMutex lock;
    bool didRegister = false;
    // Holds full paths, so the same file name in another directory counts as a different file.
    QSet<QString> registeredFiles; // the font database has no "already registered" answer
};

SorvelFontRegistrationState& registrationState() {
    static SorvelFontRegistrationState state;
    return state;
}

// Earlier candidates win. If none is installed the last one is returned anyway, so the result may
// name an absent family; the list must not be empty.
QString firstInstalled(const QStringList& candidates) {
    const QStringList families = QFontDatabase::families();
    for (const QString& family : candidates) {
        if (families.contains(family)) return family;
    }
    return candidates.last();
}

} // namespace

const QStringList& bundledFontFileNames() {
    static const QStringList names{"InstrumentSans-Regular",  "InstrumentSans-Medium",
                                   "InstrumentSans-SemiBold", "InstrumentSans-Italic",
                                   "InstrumentSerif-Regular", "InstrumentSerif-Italic"};
    return names;
}

// The file names without extension double as the PostScript names, so renaming a file changes both
// lists.
const QStringList& bundledFontPostScriptNames() {
    return bundledFontFileNames();
}

QString fontsDirectory() {
    const QString resources = AppInfo::resourcesDirectory();
    // An unknown resources directory stays empty here; appending to it would give "/Fonts" at the
    // file system root.
    return resources.isEmpty() ? QString() : resources + QStringLiteral("/Fonts");
}

std::vector<SorvelFontRegistrationFailure> registerBundledFonts() {
    return registerBundledFonts(fontsDirectory());
}

std::vector<SorvelFontRegistrationFailure> registerBundledFonts(const QString& directory) {
    auto& state = registrationState();
    // Held for the whole run, so a second caller waits and then sees the finished state.
    QMutexLocker locker(&state.lock);
    if (state.didRegister) return {};
    std::vector<SorvelFontRegistrationFailure> failures;
    for (const QString& name : bundledFontFileNames()) {
        const QString fileName = name + QStringLiteral(".ttf");
        const QString path = directory + u'/' + fileName;
        // With an empty directory each of the files is reported as missing, and none is looked up
        // from the root.
        if (directory.isEmpty() || !QFile::exists(path)) {
            failures.push_back({fileName, QStringLiteral("missing bundled font resource")});
            continue;
        }
        // On a retry this skips what worked before: if one of six files was missing, only that one
        // is tried again.
        if (state.registeredFiles.contains(path)) continue;
        if (QFontDatabase::addApplicationFont(path) < 0) {
            failures.push_back({fileName, QStringLiteral("font database rejected font")});
            continue;
        }
        state.registeredFiles.insert(path);
    }
    // One failure keeps this false, which is what lets a later call retry. Once true, it also
    // stops calls that name another directory.
    state.didRegister = failures.empty();
    return failures;
}

QString cyrillicSansFamily() {
    static const QString family = firstInstalled({"PT Sans", "Noto Sans", "DejaVu Sans"});
    return family;
}

QString cyrillicSerifFamily() {
    static const QString family = firstInstalled({"PT Serif", "Noto Serif", "DejaVu Serif"});
    return family;
}

} // namespace sorvel::design::SorvelFontRegistry
