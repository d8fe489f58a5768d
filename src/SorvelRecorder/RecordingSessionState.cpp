/*
 * Translates session states to and from their stored names, and the failed state together with its
 * error. The name table and the Name enum are tied by position alone.
 */
#include "RecordingSessionState.h"

#include "SorvelStorage/JsonCodec.h"

#include <array>

namespace sorvel::recorder {
namespace {

// Must keep the order of Name, as both lookups cast between index and enumerator: "paused" stands
// at 3 and Name(3) is paused.
constexpr std::array kStateNames = {"idle", "preparing", "recording", "paused", "stopping", "stopped", "failed"};

} // namespace

QString RecordingSessionState::rawName() const {
    return QString::fromLatin1(kStateNames[size_t(m_name)]);
}

std::optional<RecordingSessionState::Name> RecordingSessionState::nameFromRawValue(const QString& raw) {
    for (size_t index = 0; index < kStateNames.size(); ++index) {
        if (raw == QLatin1String(kStateNames[index])) return Name(index);
    }
    return std::nullopt;
}

// failed is not active, though isRecoverableUnfinishedState() counts it as unfinished.
bool RecordingSessionState::isActive() const {
    return m_name == Name::preparing || m_name == Name::recording || m_name == Name::paused ||
           m_name == Name::stopping;
}

void to_json(nlohmann::json& json, const RecordingSessionState& state) {
    json = {{"name", state.rawName()}};
    if (const auto error = state.error()) json["error"] = error->rawValue();
}

void from_json(const nlohmann::json& json, RecordingSessionState& state) {
    const auto name = RecordingSessionState::nameFromRawValue(json::field<QString>(json, "name"));
    if (!name)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {QStringLiteral("name")},
                            QStringLiteral("Unknown recording session state."));
    // An "error" beside any other name is ignored. failed has to go through failed() below,
    // because the constructor turns a bare Name::failed into idle.
    if (*name != RecordingSessionState::Name::failed) {
        state = RecordingSessionState(*name);
        return;
    }
    const auto error = RecorderError::fromRawValue(json::field<QString>(json, "error"));
    if (!error)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {QStringLiteral("error")},
                            QStringLiteral("Cannot initialize RecorderError from invalid String value"));
    state = RecordingSessionState::failed(*error);
}

} // namespace sorvel::recorder
