/*
 * Converts a session's metadata to and from the JSON of its session.json. Writing nests the state
 * through its own to_json and keys the tracks by their raw names. Reading goes field by field and
 * stops at the first bad one with a DecodingError, so one unknown track kind refuses the whole
 * session.
 */
#include "RecordingSessionMetadata.h"

#include "SorvelStorage/JsonCodec.h"

namespace sorvel::recorder {

std::optional<QString> RecordingSessionMetadata::relativePath(RecordingTrackKind kind) const {
    // Looked up with find, so a track that the session does not list gives nullopt and adds no
    // empty entry.
    const auto found = trackRelativePaths.find(kind);
    if (found == trackRelativePaths.end()) return std::nullopt;
    return found->second;
}

void to_json(nlohmann::json& json, const RecordingSessionMetadata& metadata) {
    nlohmann::json tracks = nlohmann::json::object();
    for (const auto& [kind, path] : metadata.trackRelativePaths)
        tracks[rawValue(kind).toStdString()] = path;
    json = {{"schemaVersion", metadata.schemaVersion},
            {"id", metadata.id.rawValue},
            {"state", metadata.state},
            {"startedAt", metadata.startedAt},
            {"accumulatedPausedDuration", metadata.accumulatedPausedDuration},
            {"tracks", tracks}};
    json::putOptional(json, "stoppedAt", metadata.stoppedAt);
    json::putOptional(json, "pauseStartedAt", metadata.pauseStartedAt);
}

namespace {

// Turns {"system": "system.m4a"} into one map entry. An empty object gives an empty map, while a
// missing "tracks" field is an error.
std::map<RecordingTrackKind, QString> decodeTracks(const nlohmann::json& json) {
    const auto object = json::field<nlohmann::json>(json, "tracks");
    if (!object.is_object())
        throw DecodingError(
            DecodingError::Kind::typeMismatch, {QStringLiteral("tracks")},
            QStringLiteral("Expected to decode Dictionary but found an array or value instead."));
    std::map<RecordingTrackKind, QString> tracks;
    for (const auto& [key, value] : object.items()) {
        const auto kind = trackKindFromRawValue(QString::fromStdString(key));
        if (!kind)
            throw DecodingError(DecodingError::Kind::dataCorrupted, {QStringLiteral("tracks")},
                                QStringLiteral("Unknown recording track kind."));
        if (!value.is_string())
            throw DecodingError(DecodingError::Kind::typeMismatch,
                                {QStringLiteral("tracks"), QString::fromStdString(key)},
                                QStringLiteral("Expected to decode String."));
        tracks[*kind] = QString::fromStdString(value.get<std::string>());
    }
    return tracks;
}

} // namespace

// Fields are assigned in turn, so after a throw those before the bad one already hold new values;
// use the metadata only when this returns. The schema version is read but not compared with
// anything.
void from_json(const nlohmann::json& json, RecordingSessionMetadata& metadata) {
    metadata.schemaVersion = json::field<int>(json, "schemaVersion");
    metadata.id = {json::field<QString>(json, "id")};
    metadata.state = json::field<RecordingSessionState>(json, "state");
    metadata.startedAt = json::field<QDateTime>(json, "startedAt");
    metadata.stoppedAt = json::optionalField<QDateTime>(json, "stoppedAt");
    // Files without this field read as no pause time at all.
    metadata.accumulatedPausedDuration =
        json::optionalField<double>(json, "accumulatedPausedDuration").value_or(0);
    metadata.pauseStartedAt = json::optionalField<QDateTime>(json, "pauseStartedAt");
    metadata.trackRelativePaths = decodeTracks(json);
}

} // namespace sorvel::recorder
