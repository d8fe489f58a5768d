#pragma once

#include "RecorderError.h"

#include <nlohmann/json_fwd.hpp>

namespace sorvel::recorder {

// A session's lifecycle state; failed carries the RecorderError that ended it.
class RecordingSessionState {
public:
    enum class Name { idle, preparing, recording, paused, stopping, stopped, failed };

    // NOLINTNEXTLINE(google-explicit-constructor): a name converts to its state.
    RecordingSessionState(Name name = Name::idle)
        : m_name(name == Name::failed ? Name::idle : name) {}
    static RecordingSessionState failed(RecorderError error) { return RecordingSessionState(error.value()); }

    [[nodiscard]] Name name() const { return m_name; }
    // The failure's error; only meaningful for failed.
    [[nodiscard]] std::optional<RecorderError> error() const {
        if (m_name != Name::failed) return std::nullopt;
        return RecorderError(m_error);
    }
    // "idle", "preparing", ..., "failed".
    [[nodiscard]] QString rawName() const;
    static std::optional<Name> nameFromRawValue(const QString& raw);

    // preparing, recording, paused and stopping.
    [[nodiscard]] bool isActive() const;
    // Every state but idle and stopped: a session left in it on disk counts as unfinished.
    [[nodiscard]] bool isRecoverableUnfinishedState() const {
        return m_name != Name::idle && m_name != Name::stopped;
    }

    bool operator==(const RecordingSessionState& other) const {
        return m_name == other.m_name && (m_name != Name::failed || m_error == other.m_error);
    }
    bool operator==(Name name) const { return m_name == name && name != Name::failed; }

private:
    explicit RecordingSessionState(RecorderError::Case error)
        : m_name(Name::failed)
        , m_error(error) {}

    Name m_name;
    RecorderError::Case m_error = RecorderError::Case::captureFailed;
};

// {"name": "recording"} or {"name": "failed", "error": "captureFailed"}.
void to_json(nlohmann::json& json, const RecordingSessionState& state);
// DecodingError "Unknown recording session state." for any other name.
void from_json(const nlohmann::json& json, RecordingSessionState& state);

} // namespace sorvel::recorder
