#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace sorvel::recorder {

// What a recording captures.
struct RecordingAudioSources {
    struct SystemAudioScope {
        enum class Kind { none, everything, application };
        Kind kind = Kind::everything;
        // For application: the program's binary name or Flatpak id (the platform's stand-in for a
        // bundle identifier).
        QString bundleIdentifier;

        static SystemAudioScope none() { return {Kind::none, {}}; }
        static SystemAudioScope everything() { return {Kind::everything, {}}; }
        static SystemAudioScope application(QString bundleIdentifier) {
            return {Kind::application, std::move(bundleIdentifier)};
        }
        [[nodiscard]] bool captures() const { return kind != Kind::none; }
        bool operator==(const SystemAudioScope&) const = default;
    };

    bool includesMicrophone = true;
    SystemAudioScope systemAudio = SystemAudioScope::everything();

    // The microphone with all system audio (the default sources).
    static RecordingAudioSources preset() { return {}; }
    static RecordingAudioSources microphoneOnly() { return {true, SystemAudioScope::none()}; }

    [[nodiscard]] bool isEmpty() const {
        return !includesMicrophone && systemAudio.kind == SystemAudioScope::Kind::none;
    }
    [[nodiscard]] bool capturesSystemAudio() const { return systemAudio.captures(); }
    [[nodiscard]] std::optional<QString> applicationBundleIdentifier() const {
        if (systemAudio.kind != SystemAudioScope::Kind::application) return std::nullopt;
        return systemAudio.bundleIdentifier;
    }

    bool operator==(const RecordingAudioSources&) const = default;
};

// {"none": {}}, {"everything": {}} or {"application": {"bundleIdentifier": "..."}}.
void to_json(nlohmann::json& json, const RecordingAudioSources::SystemAudioScope& scope);
// DecodingError "Invalid number of keys found, expected one." unless exactly one case key is present.
void from_json(const nlohmann::json& json, RecordingAudioSources::SystemAudioScope& scope);
void to_json(nlohmann::json& json, const RecordingAudioSources& sources);
void from_json(const nlohmann::json& json, RecordingAudioSources& sources);

} // namespace sorvel::recorder
