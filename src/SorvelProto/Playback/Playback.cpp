/*
 * Drives one audio player and mirrors its snapshots into properties that announce their own
 * changes. Commands pass to the player and then call sync(), which copies state, position and
 * length and runs the ticker while sound plays. Between commands tick() moves the position and
 * notices when playback has ended. The setters signal real changes only, so sync() may run as
 * often as needed. Two helpers convert between clock text and seconds.
 */
#include "Playback.h"

#include "Journal/Trace.h"
#include "SorvelMeetings/MeetingTranscriptAudioPlayer.h"
#include "Sound.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace sorvel::proto {
namespace {

constexpr auto kPositionTick = std::chrono::milliseconds(80);
// A tick whose own work takes longer shows a stalled main thread.
constexpr auto kSlowTick = std::chrono::milliseconds(300);

// A base-10 integer with an optional sign, nothing else around it.
std::optional<int64_t> wholeNumber(QStringView text) {
    // A lone sign has no digits left after it is cut off and is refused, as is empty text.
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty()) return std::nullopt;
    int64_t value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests for overflow before multiplying, since signed overflow is undefined. After
        // 922337203685477580 a digit 7 still fits and 8 is refused.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

} // namespace

Playback& Playback::shared() {
    static Playback* instance = [] {
        auto* made = new Playback(
            PlaybackPlayerClient::live(std::make_shared<meetings::MeetingTranscriptAudioPlayer>()));
        // The player's audio thread ends while Qt is still there.
        qAddPostRoutine([] { delete &shared(); });
        return made;
    }();
    return *instance;
}

Playback::Playback(PlaybackPlayerClient player, QObject* parent)
    : QObject(parent)
    , m_player(std::move(player)) {
    m_ticker.setInterval(kPositionTick);
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &Playback::tick);
    // The player may hold this callback longer than the object lives; the guarded pointer turns a
    // late call into nothing.
    m_player.observe([self = QPointer<Playback>(this)] {
        if (self) self->sync();
    });
}

Playback::State Playback::stateKind() const {
    switch (m_state.kind) {
    case PlaybackLifecycleState::Kind::opening:
        return Opening;
    case PlaybackLifecycleState::Kind::ready:
        return Ready;
    case PlaybackLifecycleState::Kind::failed:
        return Failed;
    case PlaybackLifecycleState::Kind::none:
        break;
    }
    return None;
}

void Playback::open(const std::optional<PlaybackTarget>& target) {
    // Opening the current target again changes nothing, so playback goes on undisturbed.
    if (target == m_target) return;
    // Set before the player is touched, because its observer may call sync(), which reads the
    // target.
    m_target = target;
    m_ticker.stop();
    if (!target || !target->audioURL) {
        setState(PlaybackLifecycleState::none());
        m_player.unload();
        resetMeasurements();
        return;
    }
    // A missing file fails here without a load. The player is still unloaded, so the previous file
    // does not play on under the new target.
    if (!QFileInfo::exists(*target->audioURL)) {
        setState(PlaybackLifecycleState::failed(target->itemID));
        m_player.unload();
        resetMeasurements();
        return;
    }
    setState(PlaybackLifecycleState::opening(target->itemID));
    m_player.load(*target->audioURL);
    sync();
}

void Playback::sync() {
    if (!m_target) {
        setState(PlaybackLifecycleState::none());
        resetMeasurements();
        return;
    }
    const PlaybackPlayerSnapshot snapshot = m_player.snapshot();
    const qint64 item = m_target->itemID;
    // An open under way comes first: while it lasts nothing of another file may pass for ready.
    if (snapshot.isOpening)
        setState(PlaybackLifecycleState::opening(item));
    else if (snapshot.isAvailable)
        setState(PlaybackLifecycleState::ready(item));
    else if (!m_target->audioURL)
        setState(PlaybackLifecycleState::none());
    else
        setState(PlaybackLifecycleState::failed(item));
    setPlaying(snapshot.isPlaying);
    setPosition(snapshot.currentTime);
    setDuration(snapshot.duration);
    // Starting a running timer begins its interval anew, so the next tick comes a full interval
    // after the latest sync.
    if (m_playing)
        m_ticker.start();
    else
        m_ticker.stop();
}

// Refreshes the position and the playing flag; state and length are left to sync(). The ticker
// runs while m_playing is true, so a difference below means that playback has stopped.
void Playback::tick() {
    const auto started = std::chrono::steady_clock::now();
    const PlaybackPlayerSnapshot snapshot = m_player.snapshot();
    setPosition(snapshot.currentTime);
    const auto spent = std::chrono::steady_clock::now() - started;
    if (spent > kSlowTick)
        Trace::write(Trace::Kind::state,
                     QStringLiteral("плеер: тик опоздал на %1 мс")
                         .arg(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count()));
    // The end of a preview or of the file reaches the state here: the player reports neither.
    if (snapshot.isPlaying != m_playing) {
        setPlaying(snapshot.isPlaying);
        m_ticker.stop();
    }
}

void Playback::toggle() {
    if (!m_state.takesCommands()) return;
    m_player.toggle();
    Sound::pause.tap();
    sync();
}

void Playback::playTurn(double seconds) {
    if (!m_state.takesCommands()) return;
    m_player.playTurn(seconds);
    sync();
}

void Playback::playPreview(double seconds) {
    if (!m_state.takesCommands()) return;
    m_player.playPreview(seconds);
    sync();
}

// Not held back by the state, unlike toggle() and the play and seek commands, so it reaches the
// player even while a file is opening.
void Playback::pause() {
    m_player.pause();
    sync();
}

void Playback::seekBy(double seconds) {
    if (!m_state.takesCommands()) return;
    // No upper bound while the length is unknown.
    const double upper = m_duration > 0 ? m_duration : std::numeric_limits<double>::max();
    // Keeps the goal inside the file: from 5 a step of -15 gives 0, and from 95 of 100 a step of
    // 15 gives 100.
    m_player.seek(std::max(std::min(m_position + seconds, upper), 0.0));
    sync();
}

void Playback::setFraction(double fraction) {
    // A fraction means nothing without a length, so this needs one where seekBy() does not. With
    // 240 seconds, 0.25 seeks to 60.
    if (!m_state.takesCommands() || m_duration <= 0) return;
    m_player.seek(std::clamp(fraction * m_duration, 0.0, m_duration));
    sync();
}

void Playback::cycleRate() {
    const auto* at = std::find(std::begin(speeds), std::end(speeds), m_rate);
    // A speed off the list counts as normal.
    if (at == std::end(speeds)) at = std::find(std::begin(speeds), std::end(speeds), 1.0f);
    // The last speed wraps round to the first.
    const float next = *(std::next(at) == std::end(speeds) ? std::begin(speeds) : std::next(at));
    m_rate = next;
    Q_EMIT rateChanged();
    m_player.setRate(next);
    Sound::tab.tap();
}

// Reads minutes and seconds or hours, minutes and seconds: "05:30" gives 330 and "1:02:03" gives
// 3723. Parts are not capped at 59, so "90:00" gives 5400. Empty parts are dropped before
// counting, and any count other than two or three gives no value, as does a part that is not a
// number.
std::optional<double> Playback::secondsIfKnown(const QString& text) {
    std::vector<int64_t> numbers;
    for (const QStringView piece : QStringView(text).split(u':', Qt::SkipEmptyParts)) {
        const std::optional<int64_t> number = wholeNumber(piece);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    int64_t total = 0;
    // Returns false when the product or the sum leaves 64 bits, so a huge number gives no value
    // instead of a wrapped one.
    auto add = [&total](int64_t value, int64_t scale) {
        int64_t scaled = 0;
        return !__builtin_mul_overflow(value, scale, &scaled) &&
               !__builtin_add_overflow(total, scaled, &total);
    };
    if (numbers.size() == 2) {
        if (!add(numbers[0], 60) || !add(numbers[1], 1)) return std::nullopt;
    } else if (numbers.size() == 3) {
        if (!add(numbers[0], 3600) || !add(numbers[1], 60) || !add(numbers[2], 1)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return double(total);
}

QString Playback::clock(double seconds) {
    // Rounding comes before the split, so 59.6 shows as 01:00 and not 00:60, and 3599.5 already
    // takes the form with hours, 1:00:00.
    const auto n = std::llround(seconds);
    if (n < 3600) return QString::asprintf("%02lld:%02lld", n / 60, n % 60);
    return QString::asprintf("%lld:%02lld:%02lld", n / 3600, n / 60 % 60, n % 60);
}

QVariant Playback::secondsOf(const QString& text) const {
    const std::optional<double> seconds = secondsIfKnown(text);
    // An invalid QVariant reaches QML as undefined, which keeps unreadable text apart from a true
    // 0.
    return seconds ? QVariant(*seconds) : QVariant();
}

void Playback::resetMeasurements() {
    setPlaying(false);
    setPosition(0);
    setDuration(0);
}

void Playback::setState(PlaybackLifecycleState state) {
    if (state == m_state) return;
    m_state = state;
    Q_EMIT stateChanged();
}

void Playback::setPlaying(bool playing) {
    if (playing == m_playing) return;
    m_playing = playing;
    Q_EMIT playingChanged();
}

void Playback::setPosition(double position) {
    if (position == m_position) return;
    m_position = position;
    Q_EMIT positionChanged();
    // The fraction depends on position and length, so both setters announce it.
    Q_EMIT fractionChanged();
    const int second = int(std::trunc(position));
    // Lets a listener that shows whole seconds skip most ticks: 12.08 to 12.16 is silent here,
    // 12.96 to 13.04 signals.
    if (second != m_positionSecond) {
        m_positionSecond = second;
        Q_EMIT positionSecondChanged();
    }
}

void Playback::setDuration(double duration) {
    if (duration == m_duration) return;
    m_duration = duration;
    Q_EMIT durationChanged();
    Q_EMIT fractionChanged();
}

} // namespace sorvel::proto
