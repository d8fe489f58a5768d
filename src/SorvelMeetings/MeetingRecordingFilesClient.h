#pragma once

#include "SorvelRecorder/RecordingFileRegistry.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace sorvel::meetings {

// A recording session's track files as the meetings recording flow finds them.
struct MeetingRecordingFilesClient {
    // The mixed track's path; throws MeetingRecordingError::recordingFileMissing when the session
    // lists none. Whether the file exists is not tested.
    using MixedAudioFileURL = std::function<QString(const recorder::RecordingSessionMetadata&)>;
    // The mixed track's size in bytes; throws like MixedAudioFileURL, or the file system's error.
    using MixedAudioFileSizeBytes =
        std::function<std::optional<qint64>(const recorder::RecordingSessionMetadata&)>;
    // The microphone and system tracks' paths when the session lists both.
    using SeparateTrackURLs =
        std::function<std::optional<std::pair<QString, QString>>(const recorder::RecordingSessionMetadata&)>;

    MixedAudioFileURL mixedAudioFileURL;
    MixedAudioFileSizeBytes mixedAudioFileSizeBytes;
    SeparateTrackURLs separateTrackURLs;

    MeetingRecordingFilesClient(MixedAudioFileURL mixedAudioFileURL,
                                MixedAudioFileSizeBytes mixedAudioFileSizeBytes,
                                SeparateTrackURLs separateTrackURLs)
        : mixedAudioFileURL(std::move(mixedAudioFileURL))
        , mixedAudioFileSizeBytes(std::move(mixedAudioFileSizeBytes))
        , separateTrackURLs(std::move(separateTrackURLs)) {}

    static MeetingRecordingFilesClient live(recorder::RecordingFileRegistry registry);
};

} // namespace sorvel::meetings
