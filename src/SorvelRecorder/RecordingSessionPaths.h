#pragma once

#include "RecordingTrackKind.h"

#include <QString>
#include <QUuid>
#include <map>

namespace sorvel::recorder {

// One session's locations on disk.
struct RecordingSessionPaths {
    QUuid id;
    QString directoryURL;
    QString metadataURL;
    std::map<RecordingTrackKind, QString> trackURLs;

    bool operator==(const RecordingSessionPaths&) const = default;

    [[nodiscard]] std::optional<QString> track(RecordingTrackKind kind) const;

    // The standard names inside a session folder: session.json, microphone.caf, system.m4a,
    // mixed-whisper.m4a, screen.mov.
    static RecordingSessionPaths inFolder(const QString& directory, const QUuid& id);
};

} // namespace sorvel::recorder
