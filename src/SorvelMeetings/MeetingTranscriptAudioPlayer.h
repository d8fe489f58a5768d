#pragma once

#include "Platform/Files/FileSystem.h"
#include "SorvelStorage/Clock.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace sorvel::async {
class SerialQueue;
}
namespace sorvel::platform {
class AudioFilePlayer;
}

namespace sorvel::meetings {

// Plays one audio file at a time (a record's audio, a meeting's mixed track) and publishes what a
// player bar draws. Files open in the background; the last request made while one opens (a seek,
// a turn, a preview or play) waits in one slot and runs once the file is ready. Loading another
// file silences and drops the one before at once, so no request made meanwhile reaches the old
// recording. Main thread only; the decoding and the sound run on an audio thread of its own.
class MeetingTranscriptAudioPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY isAvailableChanged)
    Q_PROPERTY(bool isOpening READ isOpening NOTIFY isOpeningChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    // Seconds into the file of what is heard; notified five times a second while playing.
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(float rate READ rate NOTIFY rateChanged)

public:
    static constexpr float slowest = 0.5f;
    static constexpr float fastest = 2.0f;

    // Previews end by the clock's sleep (a manual clock in tests).
    explicit MeetingTranscriptAudioPlayer(Clock clock = Clock::continuous(), QObject* parent = nullptr);
    ~MeetingTranscriptAudioPlayer() override;

    [[nodiscard]] bool isAvailable() const { return m_isAvailable; }
    [[nodiscard]] bool isOpening() const { return m_isOpening; }
    [[nodiscard]] bool isPlaying() const { return m_isPlaying; }
    // While audio plays, what the sink makes heard right now; else the last position known.
    [[nodiscard]] double currentTime() const;
    [[nodiscard]] double duration() const { return m_duration; }
    [[nodiscard]] float rate() const { return m_rate; }

    // A file path; none unloads. The same path opens again when another file now stands there (a
    // retranscription's rebuilt track, a repaired recording); so does a request to play or seek
    // the paused file, which then waits for it.
    void load(const std::optional<QString>& url);
    void unload();
    void play();
    void seek(double seconds);
    void playTurn(double start);
    // Plays from a position and pauses after `length` seconds of real time.
    void playPreview(double at, double length);
    void toggle();
    void pause();
    void setRate(float rate);
    // Whether the position lies within a turn; a turn without a proper end is active from its start.
    [[nodiscard]] bool isTurnActive(double start, double end) const;

    // Called after a file is adopted (again after a kept request has run) and after every unload.
    std::function<void()> onChange;

    // The end of a file from its platform player, with the load it belongs to; any thread. The end
    // of a file replaced since is ignored.
    void audioPlayerDidFinishPlaying(uint64_t generation);
    // The load the current file (or the one opening) belongs to.
    [[nodiscard]] uint64_t generation() const { return m_generation; }

Q_SIGNALS:
    void isAvailableChanged();
    void isOpeningChanged();
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void rateChanged();

private:
    struct Seek {
        double position;
    };
    struct Turn {
        double start;
    };
    struct Preview {
        double position;
        double length;
    };
    struct Play {};
    using Pending = std::variant<Seek, Turn, Preview, Play>;

    using FileIdentity = platform::FileSystem::FileIdentity;
    void adopt(std::unique_ptr<platform::AudioFilePlayer> player, const QString& url,
               std::optional<FileIdentity> identity, uint64_t generation);
    void dropFile();
    bool reopenIfReplaced(const Pending& request);
    void startTicker();
    void stopTasks();
    void finishedPlaying(uint64_t generation);
    void interrupted(uint64_t generation);
    void stopWithPlayerPosition();

    void setAvailable(bool value);
    void setOpening(bool value);
    void setPlaying(bool value);
    void setCurrentTime(double value);
    void setDuration(double value);

    Clock m_clock;
    std::shared_ptr<async::SerialQueue> m_audioThread;
    bool m_isAvailable = false;
    bool m_isOpening = false;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    float m_rate = 1.0f;

    std::unique_ptr<platform::AudioFilePlayer> m_player;
    std::optional<QString> m_loadedURL;
    std::optional<FileIdentity> m_loadedIdentity;
    QTimer m_ticker;
    // Bumped to cancel the preview stop under way.
    uint64_t m_previewStop = 0;
    std::optional<QString> m_openingURL;
    std::optional<FileIdentity> m_openingIdentity;
    std::optional<Pending> m_pending;
    // Bumped by every load and unload: an open or an end of file of an earlier one is dropped.
    uint64_t m_generation = 0;
};

} // namespace sorvel::meetings
