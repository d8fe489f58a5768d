/*
 * Finds the conference application's desktop entry on disk and starts a call recording. appEntry
 * walks the folders from dataFolders in order, parses entries with read and lets isClient compare
 * them with the identities from CallApps; installed and icon both rest on that search, which runs
 * anew at each call. start checks for the application and for a running recording before it asks
 * AppState to record, then marks the recording so that CallAutoRecord stops it after the call.
 */
#include "Calls/CallRecording.h"

#include "Calls/AudioProcesses.h"
#include "Services/CallApps.h"
#include "Calls/CallAutoRecord.h"
#include "Recording/RecordingState.h"
#include "RootState/AppState.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace sorvel::proto::CallRecording {
namespace {

struct Entry {
    QString exec;
    QString tryExec;
    QString icon;
    QString flatpak;
    bool hidden = false;
};

// The [Desktop Entry] group's keys that matter here; localised keys and other groups are skipped.
Entry read(const QString& path) {
    Entry entry;
    QFile file(path);
    // A file that cannot be opened counts as hidden, so appEntry never returns it.
    if (!file.open(QIODevice::ReadOnly)) return {.hidden = true};
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inGroup) continue;
        // Only the first "=" splits the line: "Exec=env A=1 app" keeps "env A=1 app" as its value.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Exec")) entry.exec = value;
        else if (key == QLatin1String("TryExec")) entry.tryExec = value;
        else if (key == QLatin1String("Icon")) entry.icon = value;
        else if (key == QLatin1String("X-Flatpak")) entry.flatpak = value;
        else if (key == QLatin1String("Hidden")) entry.hidden = value == QLatin1String("true");
    }
    return entry;
}

// The file name of the program an Exec line starts, past "env VAR=value" and quotes.
QString programOf(const QString& exec) {
    QStringList words = exec.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    qsizetype at = 0;
    // For "env A=1 /usr/bin/app %U" the index moves past "env" and "A=1" to 2, and the result is
    // "app".
    if (at < words.size() && QFileInfo(words[at]).fileName() == QLatin1String("env")) {
        ++at;
        while (at < words.size() && words[at].contains(QLatin1Char('='))) ++at;
    }
    if (at >= words.size()) return {};
    QString program = words[at];
    if (program.size() >= 2 && program.startsWith(QLatin1Char('"')) && program.endsWith(QLatin1Char('"')))
        program = program.mid(1, program.size() - 2);
    return QFileInfo(program).fileName();
}

bool isClient(const Entry& entry, const QString& desktopId, const QList<CallAppIdentity>& clients) {
    for (const CallAppIdentity& client : clients) {
        // programOf gives an empty name for an entry without Exec or TryExec, so a client without
        // a binary name must be skipped or it would match that entry.
        if (!client.binary.isEmpty() &&
            (programOf(entry.exec) == client.binary || programOf(entry.tryExec) == client.binary))
            return true;
        // An exported Flatpak entry starts the flatpak launcher, so Exec does not give the
        // program; the X-Flatpak key or the file name identifies it instead.
        if (!client.flatpakId.isEmpty() &&
            (entry.flatpak == client.flatpakId || desktopId == client.flatpakId + QStringLiteral(".desktop")))
            return true;
    }
    return false;
}

} // namespace

// The order is the precedence appEntry relies on: the user's folder first, then the system ones,
// then the Flatpak exports. An empty variable counts as unset.
QStringList dataFolders() {
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    folders.append(home);
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) folders.append(dir);
    folders.append(home + QStringLiteral("/flatpak/exports/share"));
    folders.append(QStringLiteral("/var/lib/flatpak/exports/share"));
    // Keeps the first occurrence of a folder, so the precedence stays as built.
    folders.removeDuplicates();
    return folders;
}

std::optional<AppEntry> appEntry() {
    const QList<CallAppIdentity> clients = CallApps::of(CallApps::telemost);
    if (clients.isEmpty()) return std::nullopt;
    // A desktop id seen in an earlier folder hides the same id further on (a user's Hidden=true
    // entry removes a system one).
    QSet<QString> seen;
    for (const QString& folder : dataFolders()) {
        const QString applications = folder + QStringLiteral("/applications");
        QDirIterator files(applications, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (files.hasNext()) paths.append(files.next());
        // The iterator promises no order; sorting makes the same entry win on each search when
        // several match.
        paths.sort();
        for (const QString& path : paths) {
            // The id joins subfolders with dashes: "kde/app.desktop" becomes "kde-app.desktop".
            const QString desktopId = QDir(applications).relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(desktopId)) continue;
            // Noted before the file is read, so a hidden, unreadable or unrelated entry also
            // shadows its namesakes.
            seen.insert(desktopId);
            const Entry entry = read(path);
            if (!entry.hidden && isClient(entry, desktopId, clients)) return AppEntry{path, entry.icon};
        }
    }
    return std::nullopt;
}

bool installed() {
    return appEntry().has_value();
}

QIcon icon() {
    const std::optional<AppEntry> entry = appEntry();
    if (!entry || entry->icon.isEmpty()) return {};
    // The Icon key holds either a full path or a name to look up in the icon theme.
    if (QFileInfo(entry->icon).isAbsolute()) return QIcon(entry->icon);
    return QIcon::fromTheme(entry->icon);
}

void start() {
    start(AppState::shared(), RecordingState::shared(), CallAutoRecord::shared());
}

void start(AppState& state, RecordingState& recording, CallAutoRecord& detector) {
    if (!installed()) {
        state.showNotice(QStringLiteral("Телемост не установлен"));
        return;
    }
    if (recording.isRecording()) {
        state.showNotice(QStringLiteral("Запись уже идёт"));
        return;
    }
    // A missing call is only announced; the recording starts all the same.
    if (!AudioProcesses::busy(CallApps::telemost))
        state.showNotice(QStringLiteral("Телемост не в созвоне - пишу звук, спикеров разделю как обычно"));
    state.recordEverything();
    // Marking also forgets any silence noted earlier. If no call sound follows, the recording is
    // stopped once 300 seconds have passed since the detector's first silent look.
    detector.markMine();
}

} // namespace sorvel::proto::CallRecording
