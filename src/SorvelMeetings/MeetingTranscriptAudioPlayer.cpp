/*
 * Plays one recording at a time and publishes its position, duration and state through change
 * signals. A load opens the file asynchronously; until it is adopted, only the latest playback
 * request is kept, and it is replayed afterwards. Two counters guard against late callbacks: the
 * generation changes with each load or unload and voids older opens and player signals, while the
 * preview token voids a pending preview stop. Requests made while nothing plays first check
 * whether the file on disk was replaced.
 */
#include "MeetingTranscriptAudioPlayer.h"

#include "Platform/Audio/AudioFilePlayer.h"
#include "Platform/Audio/AudioOutputSink.h"
#include "Platform/Audio/AudioThread.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/SerialQueue.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace sorvel::meetings {
namespace {

constexpr auto kPositionTick = std::chrono::milliseconds(200);
// A seek never lands closer to the end than this, so playing on from it is heard.
constexpr double kEndMargin = 0.1;

// Everything is taken by value because the coroutine outlives the call that started it. The owner
// is checked after the wait, before adopt, whose closure holds a plain pointer to it.
QCoro::Task<> openInto(QPointer<MeetingTranscriptAudioPlayer> owner, QString url,
                       std::shared_ptr<async::SerialQueue> audioThread, uint64_t generation,
                       std::function<void(std::unique_ptr<platform::AudioFilePlayer>)> adopt) {
    auto opening = platform::AudioFilePlayer::open(url, std::move(audioThread));
    std::unique_ptr<platform::AudioFilePlayer> player = co_await opening;
    // Overtaken by another load or an unload: what it made is dropped.
    if (!owner || owner->generation() != generation) co_return;
    adopt(std::move(player));
}

// A negative length counts as zero, and 1.5 seconds becomes 1500 ms. The sleep is not cancelled
// when plans change, so the continuation must check for itself whether it is still wanted.
QCoro::Task<> sleepThen(QPointer<MeetingTranscriptAudioPlayer> owner, Clock clock, double seconds,
                        std::function<void()> then) {
    auto sleeping = clock.sleep(std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000)));
    co_await sleeping;
    if (owner) then();
}

} // namespace

MeetingTranscriptAudioPlayer::MeetingTranscriptAudioPlayer(Clock clock, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock)) {
    // Before the audio thread exists: the name goes into the environment.
    platform::AudioOutputSink::nameApplication();
    m_audioThread = std::make_shared<async::SerialQueue>(QStringLiteral("playback"));
    m_ticker.setInterval(kPositionTick);
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        // The ticker ends itself once the player has stopped or gone.
        if (!m_player || !m_player->isPlaying()) {
            m_ticker.stop();
            return;
        }
        setCurrentTime(m_player->currentTime());
    });
}

MeetingTranscriptAudioPlayer::~MeetingTranscriptAudioPlayer() {
    // The file's output goes first: its last work is posted before the audio thread ends.
    m_player.reset();
    platform::finishAudioThread(std::move(m_audioThread));
}

double MeetingTranscriptAudioPlayer::currentTime() const {
    // Between the ticker's updates the sink's own position is read, so a word highlighted by the
    // position is the word being heard.
    if (m_isPlaying && m_player && m_player->isPlaying()) return m_player->currentTime();
    return m_currentTime;
}

void MeetingTranscriptAudioPlayer::load(const std::optional<QString>& url) {
    if (!url) {
        unload();
        return;
    }
    // Taken before the open: a file replaced while it opens differs at the next load.
    const std::optional<FileIdentity> identity = platform::FileSystem::identity(*url);
    // The same file, loaded or still opening, is left alone, so a repeated load loses neither the
    // position nor a waiting request. The same path with another identity is opened anew.
    if ((url == m_loadedURL && identity == m_loadedIdentity) || (url == m_openingURL && identity == m_openingIdentity))
        return;
    stopTasks();
    // From here on an earlier open still under way, and signals from the earlier player, no longer
    // match.
    ++m_generation;
    m_pending.reset();
    // The file before falls silent and goes now: a request made while the new one opens waits
    // for it, instead of playing the old recording at that second.
    dropFile();
    // Set before the open starts, since adopt clears these again.
    m_openingURL = url;
    m_openingIdentity = identity;
    setOpening(true);
    const uint64_t generation = m_generation;
    const QString path = *url;
    async::detach(openInto(this, path, m_audioThread, generation,
                           [this, path, identity, generation](std::unique_ptr<platform::AudioFilePlayer> player) {
                               adopt(std::move(player), path, identity, generation);
                           }),
                  QStringLiteral("плеер: открытие файла"), this);
}

// Reached through openInto only for the current generation. A null player means the open failed,
// and everything returns to the unloaded state, the waiting request included.
void MeetingTranscriptAudioPlayer::adopt(std::unique_ptr<platform::AudioFilePlayer> player,
                                         const QString& url, std::optional<FileIdentity> identity,
                                         uint64_t generation) {
    setOpening(false);
    m_openingURL.reset();
    m_openingIdentity.reset();
    if (!player) {
        m_pending.reset();
        unload();
        return;
    }
    // Both connections carry the generation they were made for, so a signal arriving after another
    // load is ignored.
    connect(player.get(), &platform::AudioFilePlayer::finished, this,
            [this, generation] { audioPlayerDidFinishPlaying(generation); });
    connect(player.get(), &platform::AudioFilePlayer::interrupted, this,
            [this, generation] { interrupted(generation); });
    // The rate may have been chosen before there was a file, so each new player receives it.
    player->setRate(m_rate);
    m_player = std::move(player);
    m_loadedURL = url;
    m_loadedIdentity = identity;
    setDuration(m_player->duration());
    setCurrentTime(0);
    setPlaying(false);
    setAvailable(true);
    if (onChange) onChange();
    if (!m_pending) return;
    // Copied and cleared before the replay: seek or play may find the file replaced again and load
    // it, which resets the pending request and stores a new one. Clearing afterwards would erase
    // that one.
    const Pending request = *m_pending;
    m_pending.reset();
    std::visit(
        [this](const auto& kept) {
            using Kind = std::decay_t<decltype(kept)>;
            if constexpr (std::is_same_v<Kind, Seek>) {
                seek(kept.position);
            } else if constexpr (std::is_same_v<Kind, Turn>) {
                seek(kept.start);
                play();
            } else if constexpr (std::is_same_v<Kind, Preview>) {
                playPreview(kept.position, kept.length);
            } else {
                play();
            }
        },
        request);
    if (onChange) onChange();
}

// Clears the file and what is published about it. The opening state, the generation and the
// waiting request are left to the callers, because load goes on to open another file while unload
// ends everything.
void MeetingTranscriptAudioPlayer::dropFile() {
    m_player.reset();
    m_loadedURL.reset();
    m_loadedIdentity.reset();
    setAvailable(false);
    setPlaying(false);
    setCurrentTime(0);
    setDuration(0);
}

void MeetingTranscriptAudioPlayer::unload() {
    stopTasks();
    // An open still under way is thereby dropped when it completes.
    ++m_generation;
    m_openingURL.reset();
    m_openingIdentity.reset();
    m_pending.reset();
    setOpening(false);
    dropFile();
    if (onChange) onChange();
}

// Another file at the loaded path since it opened: it opens again, the request kept for it.
bool MeetingTranscriptAudioPlayer::reopenIfReplaced(const Pending& request) {
    if (!m_loadedURL || platform::FileSystem::identity(*m_loadedURL) == m_loadedIdentity) return false;
    // A copy, because load takes a reference and dropFile resets the loaded path before load has
    // finished using it.
    const QString url = *m_loadedURL;
    load(url);
    // Stored after load, which clears any waiting request. On true the caller must return at once:
    // the player it was about to use is gone.
    m_pending = request;
    return true;
}

void MeetingTranscriptAudioPlayer::play() {
    if (!m_player) {
        // Each request made during the open replaces the one before. With no file and none
        // opening, it is ignored.
        if (m_isOpening) m_pending = Play{};
        return;
    }
    // Checked only while not playing, so running playback is never cut off by a reopen. The
    // current second goes along, so the new file starts from there.
    if (!m_isPlaying && reopenIfReplaced(Turn{currentTime()})) return;
    // A running preview becomes ordinary playback.
    ++m_previewStop;
    m_player->play();
    m_player->setRate(m_rate);
    setPlaying(true);
    startTicker();
}

void MeetingTranscriptAudioPlayer::seek(double seconds) {
    if (!m_player) {
        if (m_isOpening) m_pending = Seek{seconds};
        return;
    }
    if (!m_isPlaying && reopenIfReplaced(Seek{seconds})) return;
    // In a 10-second file, 12 becomes 9.9 and -3 becomes 0; a file shorter than the margin always
    // gives 0.
    const double latest = std::max(m_player->duration() - kEndMargin, 0.0);
    const double target = std::min(std::max(seconds, 0.0), latest);
    m_player->setCurrentTime(target);
    setCurrentTime(target);
}

void MeetingTranscriptAudioPlayer::playTurn(double start) {
    if (!m_player) {
        if (m_isOpening) m_pending = Turn{start};
        return;
    }
    // Checked here, ahead of seek, so that the position and the wish to play are kept together as
    // one request.
    if (!m_isPlaying && reopenIfReplaced(Turn{start})) return;
    seek(start);
    play();
}

void MeetingTranscriptAudioPlayer::playPreview(double at, double length) {
    if (!m_player) {
        if (m_isOpening) m_pending = Preview{at, length};
        return;
    }
    if (!m_isPlaying && reopenIfReplaced(Preview{at, length})) return;
    seek(at);
    play();
    // Taken after play, which advances the token itself; a token taken earlier would already be
    // void. A later play, pause, load or end of file voids this one, but a seek does not. The
    // length is measured by the clock, so at double rate a 3-second preview covers about 6 seconds
    // of the recording.
    const uint64_t token = ++m_previewStop;
    async::detach(sleepThen(this, m_clock, length,
                            [this, token] {
                                if (m_previewStop != token || !m_player) return;
                                stopWithPlayerPosition();
                            }),
                  QStringLiteral("плеер: конец прослушивания"), this);
}

void MeetingTranscriptAudioPlayer::toggle() {
    if (!m_isPlaying)
        play();
    else
        pause();
}

void MeetingTranscriptAudioPlayer::pause() {
    if (!m_player) return;
    stopWithPlayerPosition();
}

// Needs a player; both callers check. The position is read after the pause, so it is the place
// where playback stopped.
void MeetingTranscriptAudioPlayer::stopWithPlayerPosition() {
    m_player->pause();
    setPlaying(false);
    setCurrentTime(m_player->currentTime());
    stopTasks();
}

// The clamped rate is kept even without a file, for the next one adopted.
void MeetingTranscriptAudioPlayer::setRate(float rate) {
    rate = std::min(std::max(rate, slowest), fastest);
    if (rate != m_rate) {
        m_rate = rate;
        Q_EMIT rateChanged();
    }
    if (m_player) m_player->setRate(m_rate);
}

// The end is exclusive, so adjoining turns are not both active: with 5 to 8, position 8 belongs to
// the next. A turn whose end is not after its start has no known end and stays active from its
// start on.
bool MeetingTranscriptAudioPlayer::isTurnActive(double start, double end) const {
    const double position = currentTime();
    return m_isAvailable && start <= position && (position < end || end <= start);
}

// Queued, so the state changes after the player's signal has returned. The generation is compared
// only when the queued call runs, which covers a load made in between.
void MeetingTranscriptAudioPlayer::audioPlayerDidFinishPlaying(uint64_t generation) {
    QMetaObject::invokeMethod(
        this, [this, generation] { finishedPlaying(generation); }, Qt::QueuedConnection);
}

void MeetingTranscriptAudioPlayer::finishedPlaying(uint64_t generation) {
    if (generation != m_generation || !m_player) return;
    setPlaying(false);
    // The full duration is shown, rather than the position the player reports after its end.
    setCurrentTime(m_duration);
    stopTasks();
}

// Unlike a normal end, this keeps the position reached, so a later play can go on from there.
void MeetingTranscriptAudioPlayer::interrupted(uint64_t generation) {
    if (generation != m_generation || !m_player) return;
    setPlaying(false);
    setCurrentTime(m_player->currentTime());
    stopTasks();
}

void MeetingTranscriptAudioPlayer::startTicker() {
    m_ticker.start();
}

// Advancing the token is what cancels a preview's stop: its sleep still runs out, finds another
// number and does nothing.
void MeetingTranscriptAudioPlayer::stopTasks() {
    m_ticker.stop();
    ++m_previewStop;
}

// This setter and the ones below store the value before signalling, so a slot reading the property
// sees the new state, and an unchanged value sends no signal.
void MeetingTranscriptAudioPlayer::setAvailable(bool value) {
    if (value == m_isAvailable) return;
    m_isAvailable = value;
    Q_EMIT isAvailableChanged();
}

void MeetingTranscriptAudioPlayer::setOpening(bool value) {
    if (value == m_isOpening) return;
    m_isOpening = value;
    Q_EMIT isOpeningChanged();
}

void MeetingTranscriptAudioPlayer::setPlaying(bool value) {
    if (value == m_isPlaying) return;
    m_isPlaying = value;
    Q_EMIT isPlayingChanged();
}

void MeetingTranscriptAudioPlayer::setCurrentTime(double value) {
    if (value == m_currentTime) return;
    m_currentTime = value;
    Q_EMIT currentTimeChanged();
}

void MeetingTranscriptAudioPlayer::setDuration(double value) {
    if (value == m_duration) return;
    m_duration = value;
    Q_EMIT durationChanged();
}

} // namespace sorvel::meetings
