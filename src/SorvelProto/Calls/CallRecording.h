#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <optional>

namespace sorvel::proto {
class AppState;
class RecordingState;
class CallAutoRecord;
}

namespace sorvel::proto::CallRecording {

// The desktop entry that launches the conference application.
struct AppEntry {
    QString path;
    // The entry's Icon value: a theme icon's name or a file.
    QString icon;
};

// The folders whose applications/ hold desktop entries, most important first: XDG_DATA_HOME,
// XDG_DATA_DIRS and the Flatpak exports.
QStringList dataFolders();
// The first visible desktop entry (by desktop id, the earlier folder winning) whose program or
// Flatpak id is a known client of the conference application; looked up afresh on every call.
std::optional<AppEntry> appEntry();
bool installed();
// The entry's icon from the icon theme (or its file); null when not installed or without one.
QIcon icon();

// Starts a recording of microphone and all system sound as call detection's own, or says why
// not: the application is missing, or a recording already runs.
void start();
void start(AppState& state, RecordingState& recording, CallAutoRecord& detector);

} // namespace sorvel::proto::CallRecording
