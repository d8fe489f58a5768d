#include "RecordingAudioSources.h"

#include "SorvelStorage/JsonCodec.h"

namespace sorvel::recorder {

using Scope = RecordingAudioSources::SystemAudioScope;

void to_json(nlohmann::json& json, const Scope& scope) {
    switch (scope.kind) {
    case Scope::Kind::none:
        json = {{"none", nlohmann::json::object()}};
        break;
    case Scope::Kind::everything:
        json = {{"everything", nlohmann::json::object()}};
        break;
    case Scope::Kind::application:
        json = {{"application", {{"bundleIdentifier", scope.bundleIdentifier}}}};
        break;
    }
}

void from_json(const nlohmann::json& json, Scope& scope) {
    if (!json.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, QStringLiteral("Expected an object"));
    const int present =
        int(json.contains("none")) + int(json.contains("everything")) + int(json.contains("application"));
    if (present != 1)
        throw DecodingError(DecodingError::Kind::typeMismatch, {},
                            QStringLiteral("Invalid number of keys found, expected one."));
    if (json.contains("application")) {
        scope = Scope::application(json::field<QString>(json.at("application"), "bundleIdentifier",
                                                        {QStringLiteral("application")}));
    } else {
        scope = json.contains("none") ? Scope::none() : Scope::everything();
    }
}

void to_json(nlohmann::json& json, const RecordingAudioSources& sources) {
    json = {{"includesMicrophone", sources.includesMicrophone}, {"systemAudio", sources.systemAudio}};
}

void from_json(const nlohmann::json& json, RecordingAudioSources& sources) {
    sources.includesMicrophone = json::field<bool>(json, "includesMicrophone");
    sources.systemAudio = json::field<Scope>(json, "systemAudio");
}

} // namespace sorvel::recorder
