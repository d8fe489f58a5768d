#pragma once

#include "MeetingIDs.h"
#include "MeetingSpeakerImportDTO.h"
#include "MeetingTranscriptSegmentImportDTO.h"

#include <optional>
#include <vector>

namespace sorvel::meetings {

// Producer details of an import.
struct MeetingImportMetadata {
    // How the transcript was produced.
    QString source;
    // The speech model that produced it.
    QString model;
    std::optional<qint64> transcriptionElapsedMilliseconds;

    static inline const QString localTranscriptionSource = QStringLiteral("desktop_local_transcription");

    friend bool operator==(const MeetingImportMetadata&, const MeetingImportMetadata&) = default;
};

// The body that imports a transcript into a draft's import id.
struct MeetingImportRequest {
    MeetingImportID importID;
    std::optional<QString> title;
    // The whole transcript as plain text.
    QString transcript;
    std::optional<QString> languageCode;
    std::optional<qint64> durationSeconds;
    std::optional<QString> graphID;
    std::vector<MeetingTranscriptSegmentImportDTO> segments;
    MeetingImportMetadata metadata;
    // The speakers the segments point to.
    std::optional<std::vector<MeetingSpeakerImportDTO>> speakers;

    friend bool operator==(const MeetingImportRequest&, const MeetingImportRequest&) = default;
};

// "segments" and "metadata" always written, "speakers" when present (an empty list as []);
// absent optionals left out; reading is strict, null read as absent.
void to_json(nlohmann::json& json, const MeetingImportMetadata& metadata);
void from_json(const nlohmann::json& json, MeetingImportMetadata& metadata);
void to_json(nlohmann::json& json, const MeetingImportRequest& request);
void from_json(const nlohmann::json& json, MeetingImportRequest& request);

} // namespace sorvel::meetings
