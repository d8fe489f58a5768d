/*
 * Works out where a session's files lie by joining names to its folder, without touching the disk.
 */
#include "RecordingSessionPaths.h"

#include <QDir>

namespace sorvel::recorder {

std::optional<QString> RecordingSessionPaths::track(RecordingTrackKind kind) const {
    const auto found = trackURLs.find(kind);
    if (found == trackURLs.end()) return std::nullopt;
    return found->second;
}

// `directory` is the session's own folder: the id is stored but not appended to it. Every track
// kind gets a path, whether or not its file exists.
RecordingSessionPaths RecordingSessionPaths::inFolder(const QString& directory,
                                                      const RecordingSessionID& id) {
    const QDir folder(directory);
    RecordingSessionPaths paths{id, directory, folder.filePath(QStringLiteral("session.json")), {}};
    for (const RecordingTrackKind kind : allRecordingTrackKinds)
        paths.trackURLs[kind] = folder.filePath(standardFileName(kind));
    return paths;
}

// Same spelling as generate(), so both give equal ids.
RecordingSessionPaths RecordingSessionPaths::inFolder(const QString& directory, const QUuid& id) {
    return inFolder(directory, RecordingSessionID{id.toString(QUuid::WithoutBraces).toLower()});
}

} // namespace sorvel::recorder
