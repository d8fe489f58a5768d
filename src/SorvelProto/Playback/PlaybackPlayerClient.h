#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace sorvel::meetings {
class MeetingTranscriptAudioPlayer;
}

namespace sorvel::proto {

// The player as `Playback` reads it, in one call.
struct PlaybackPlayerSnapshot {
    bool isAvailable = false;
    bool isOpening = false;
    bool isPlaying = false;
    double currentTime = 0;
    double duration = 0;

    bool operator==(const PlaybackPlayerSnapshot&) const = default;
};

// What `Playback` asks of its player; tests replace the members.
struct PlaybackPlayerClient {
    static constexpr double previewLength = 6.0;

    std::function<void(const QString& url)> load;
    std::function<void()> unload;
    std::function<void()> toggle;
    std::function<void(double seconds)> seek;
    std::function<void(double seconds)> playTurn;
    // Plays previewLength seconds of real time.
    std::function<void(double seconds)> playPreview;
    std::function<void()> pause;
    std::function<void(float rate)> setRate;
    std::function<PlaybackPlayerSnapshot()> snapshot;
    // Replaces the player's change callback.
    std::function<void(std::function<void()> changed)> observe;

    // Every member holds the player.
    static PlaybackPlayerClient live(std::shared_ptr<meetings::MeetingTranscriptAudioPlayer> player);
};

} // namespace sorvel::proto
