#pragma once

#include <QString>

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

    // The microphone with all system audio.
    static RecordingAudioSources preset() { return {}; }
    bool operator==(const RecordingAudioSources&) const = default;
};

} // namespace sorvel::recorder
