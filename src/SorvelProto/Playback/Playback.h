#pragma once

#include "Services/PlaybackLifecycleState.h"
#include "PlaybackPlayerClient.h"
#include "Services/PlaybackTarget.h"

#include <QObject>
#include <QTimer>
#include <QVariant>
#include <optional>

namespace sorvel::proto {

// The audio of the record the main window has open, as every view binds it: the record screen's
// playback bar, the transcript rows that play a turn, the speakers' voice previews, the marks
// strip. It drives the one player through its client and mirrors the player after each command,
// while audio plays every 0.08 s, and whenever the player reports a change. Main thread only.
class Playback : public QObject {
    Q_OBJECT
    // The kind of `state` (State), and the record it is about.
    Q_PROPERTY(State state READ stateKind NOTIFY stateChanged)
    Q_PROPERTY(qint64 stateItemID READ stateItemID NOTIFY stateChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    // `position` in whole seconds: clock labels bound to it redraw once a second.
    Q_PROPERTY(int positionSecond READ positionSecond NOTIFY positionSecondChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(float rate READ rate NOTIFY rateChanged)
    // Share of the length heard; setting it seeks.
    Q_PROPERTY(double fraction READ fraction WRITE setFraction NOTIFY fractionChanged)

public:
    enum State { None, Opening, Ready, Failed };
    Q_ENUM(State)

    // The speeds cycleRate() steps through.
    static constexpr float speeds[] = {0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};

    // The live player over a new transcript audio player.
    static Playback& shared();
    explicit Playback(PlaybackPlayerClient player, QObject* parent = nullptr);

    [[nodiscard]] const PlaybackLifecycleState& state() const { return m_state; }
    [[nodiscard]] State stateKind() const;
    [[nodiscard]] qint64 stateItemID() const { return m_state.itemID; }
    [[nodiscard]] bool playing() const { return m_playing; }
    [[nodiscard]] double position() const { return m_position; }
    [[nodiscard]] int positionSecond() const { return m_positionSecond; }
    [[nodiscard]] double duration() const { return m_duration; }
    [[nodiscard]] float rate() const { return m_rate; }
    [[nodiscard]] double fraction() const { return m_duration > 0 ? m_position / m_duration : 0; }
    void setFraction(double fraction);

    // Opens the target's audio in the player, or closes it; the same target again does nothing.
    void open(const std::optional<PlaybackTarget>& target);
    // Commands; all but pause() and cycleRate() act only while opening or ready.
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void playTurn(double seconds);
    Q_INVOKABLE void playPreview(double seconds);
    Q_INVOKABLE void pause();
    // Relative to the position; may be negative.
    Q_INVOKABLE void seekBy(double seconds);
    Q_INVOKABLE void cycleRate();

    // The seconds of a clock text of minutes and seconds, or of hours, minutes and seconds
    // ("12:34" is 754, "1:02:03" is 3723); none for anything else.
    static std::optional<double> secondsIfKnown(const QString& text);
    // Seconds as a clock text: "05:07" below an hour, "1:00:00" from one on.
    static QString clock(double seconds);
    // The same for QML: a number, or undefined.
    Q_INVOKABLE QVariant secondsOf(const QString& text) const;
    Q_INVOKABLE QString clockText(double seconds) const { return clock(seconds); }

Q_SIGNALS:
    void stateChanged();
    void playingChanged();
    void positionChanged();
    void positionSecondChanged();
    void durationChanged();
    void rateChanged();
    void fractionChanged();

private:
    void sync();
    void tick();
    void resetMeasurements();
    void setState(PlaybackLifecycleState state);
    void setPlaying(bool playing);
    void setPosition(double position);
    void setDuration(double duration);

    PlaybackPlayerClient m_player;
    QTimer m_ticker;
    std::optional<PlaybackTarget> m_target;
    PlaybackLifecycleState m_state;
    bool m_playing = false;
    double m_position = 0;
    int m_positionSecond = 0;
    double m_duration = 0;
    float m_rate = 1.0f;
};

} // namespace sorvel::proto
