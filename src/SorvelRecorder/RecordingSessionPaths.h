#pragma once

#include "RecordingSessionID.h"
#include "RecordingTrackKind.h"

#include <QString>
#include <QUuid>
#include <map>
#include <optional>

namespace sorvel::recorder {

// One session's locations on disk: the folder, its session.json and the four track files.
struct RecordingSessionPaths {
    RecordingSessionID id;
    QString directoryURL;
    QString metadataURL;
    // Always all four kinds.
    std::map<RecordingTrackKind, QString> trackURLs;

    bool operator==(const RecordingSessionPaths&) const = default;

    [[nodiscard]] std::optional<QString> url(RecordingTrackKind kind) const { return track(kind); }
    [[nodiscard]] std::optional<QString> track(RecordingTrackKind kind) const;

    // The standard names inside a session folder: session.json, microphone.caf, system.m4a,
    // mixed-whisper.m4a, screen.mov.
    static RecordingSessionPaths inFolder(const QString& directory, const RecordingSessionID& id);
    static RecordingSessionPaths inFolder(const QString& directory, const QUuid& id);
};

} // namespace sorvel::recorder
