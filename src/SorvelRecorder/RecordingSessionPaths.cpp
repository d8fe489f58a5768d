#include "RecordingSessionPaths.h"

#include <QDir>

namespace sorvel::recorder {

std::optional<QString> RecordingSessionPaths::track(RecordingTrackKind kind) const {
    const auto found = trackURLs.find(kind);
    if (found == trackURLs.end()) return std::nullopt;
    return found->second;
}

RecordingSessionPaths RecordingSessionPaths::inFolder(const QString& directory, const QUuid& id) {
    const QDir folder(directory);
    return {id,
            directory,
            folder.filePath(QStringLiteral("session.json")),
            {{RecordingTrackKind::microphone, folder.filePath(QStringLiteral("microphone.caf"))},
             {RecordingTrackKind::system, folder.filePath(QStringLiteral("system.m4a"))},
             {RecordingTrackKind::mixed, folder.filePath(QStringLiteral("mixed-whisper.m4a"))},
             {RecordingTrackKind::screen, folder.filePath(QStringLiteral("screen.mov"))}}};
}

} // namespace sorvel::recorder
