/*
 * Opens a file away from the calling thread and drives an AudioFileOutput on the audio thread
 * through posted, numbered commands. The audio thread leaves its latest report in Shared, and the
 * getters read it under the lock. While the report's number is behind m_issued they answer with
 * the expected values set by the last command; after that they answer from the report. Ended and
 * failed events return as queued calls on the player's thread and become signals.
 */
#include "AudioFilePlayer.h"

#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/Async/SerialQueue.h"

#include <QMutex>
#include <algorithm>

namespace sorvel::platform {
namespace {

// Between two reports of the audio thread the position runs on at the tempo, for a short while
// only: a stalled sink does not run away.
constexpr auto kLongestGuess = std::chrono::milliseconds(100);

} // namespace

// Posted closures hold this by shared_ptr, so it can outlive the player. The lock guards report
// and receiver; output needs none, as one thread uses it.
struct AudioFilePlayer::Shared {
    mutable QMutex lock;
    AudioFileOutput::Report report;
    // The player while it lives; the audio thread posts its events here.
    AudioFilePlayer* receiver = nullptr;
    // Made, used and destroyed on the audio thread only.
    std::unique_ptr<AudioFileOutput> output;
};

QCoro::Task<std::unique_ptr<AudioFilePlayer>>
AudioFilePlayer::open(QString path, std::shared_ptr<async::SerialQueue> audioThread) {
    auto opening = async::offThread([path]() -> std::unique_ptr<AudioFileDecoder> {
        try {
            return std::make_unique<AudioFileDecoder>(path);
        } catch (const std::exception&) {
            // A failure to open becomes a null decoder, which open() passes on as a null player.
            return nullptr;
        }
    });
    std::unique_ptr<AudioFileDecoder> decoder = co_await opening;
    if (!decoder) co_return std::unique_ptr<AudioFilePlayer>();
    // Plain new, because the constructor is private and make_unique could not call it.
    co_return std::unique_ptr<AudioFilePlayer>(
        new AudioFilePlayer(std::move(decoder), std::move(audioThread)));
}

AudioFilePlayer::AudioFilePlayer(std::unique_ptr<AudioFileDecoder> decoder,
                                 std::shared_ptr<async::SerialQueue> audioThread)
    : m_shared(std::make_shared<Shared>())
    , m_audioThread(std::move(audioThread))
    , m_duration(decoder->duration())
    , m_sampleRate(decoder->sampleRate()) {
    m_shared->receiver = this;
    // std::function copies what it holds: the decoder travels in a shared holder.
    auto held = std::make_shared<std::unique_ptr<AudioFileDecoder>>(std::move(decoder));
    // The output lives inside Shared and keeps this callback. A shared_ptr here would make a cycle
    // and neither would be freed.
    std::weak_ptr<Shared> weak = m_shared;
    // Built on the audio thread, so that the output's QTimer belongs to that thread's event loop.
    m_audioThread->post([shared = m_shared, held, weak] {
        shared->output = std::make_unique<AudioFileOutput>(
            std::move(*held), [weak](AudioFileOutput::Event event, const AudioFileOutput::Report& report) {
                const std::shared_ptr<Shared> state = weak.lock();
                if (!state) return;
                const QMutexLocker locker(&state->lock);
                state->report = report;
                // Progress is only stored, for the getters to poll.
                if (event == AudioFileOutput::Event::progress || !state->receiver) return;
                AudioFilePlayer* receiver = state->receiver;
                // Posted with the lock still held. The destructor clears receiver under the same
                // lock, so the player cannot go between the test above and this call, and Qt drops
                // calls still queued for a destroyed object.
                QMetaObject::invokeMethod(
                    receiver, [receiver, event] { receiver->deliver(event); }, Qt::QueuedConnection);
            });
    });
}

AudioFilePlayer::~AudioFilePlayer() {
    {
        const QMutexLocker locker(&m_shared->lock);
        m_shared->receiver = nullptr;
    }
    // The output stops its sink and goes on its own thread.
    m_audioThread->post([shared = m_shared] { shared->output.reset(); });
}

void AudioFilePlayer::post(std::function<void(AudioFileOutput&, uint64_t command)> command) {
    const uint64_t number = ++m_issued;
    m_audioThread->post([shared = m_shared, command = std::move(command), number] {
        if (shared->output) command(*shared->output, number);
    });
}

double AudioFilePlayer::currentTime() const {
    const QMutexLocker locker(&m_shared->lock);
    const AudioFileOutput::Report& report = m_shared->report;
    // With command 7 issued and 6 applied, the report still describes the time before command 7.
    // Using it would make the position jump back after a seek.
    if (report.applied < m_issued) return m_expectedSeconds;
    double seconds = report.seconds;
    if (report.playing) {
        // A report of 10.0 s at tempo 1.5 that is 40 ms old gives 10.06 s; one 300 ms old counts
        // as 100 ms and gives 10.15 s.
        const auto since = std::min<std::chrono::steady_clock::duration>(
            std::chrono::steady_clock::now() - report.at, kLongestGuess);
        seconds += std::chrono::duration<double>(since).count() * report.tempo;
    }
    return std::clamp(seconds, 0.0, m_duration);
}

bool AudioFilePlayer::isPlaying() const {
    const QMutexLocker locker(&m_shared->lock);
    return m_shared->report.applied < m_issued ? m_expectedPlaying : m_shared->report.playing;
}

void AudioFilePlayer::setCurrentTime(double seconds) {
    const double target = std::clamp(seconds, 0.0, m_duration);
    // Expectations are set before post(), which raises m_issued: from then on isPlaying() and
    // currentTime() return these very fields.
    m_expectedPlaying = isPlaying();
    m_expectedSeconds = target;
    // 1.5 s at 44100 Hz is frame 66150.
    const auto frame = int64_t(std::llround(target * m_sampleRate));
    post([frame](AudioFileOutput& output, uint64_t command) { output.seek(frame, command); });
}

void AudioFilePlayer::play() {
    m_expectedSeconds = currentTime();
    m_expectedPlaying = true;
    post([](AudioFileOutput& output, uint64_t command) { output.play(command); });
}

void AudioFilePlayer::pause() {
    m_expectedSeconds = currentTime();
    m_expectedPlaying = false;
    post([](AudioFileOutput& output, uint64_t command) { output.pause(command); });
}

void AudioFilePlayer::setRate(float rate) {
    m_expectedSeconds = currentTime();
    m_expectedPlaying = isPlaying();
    const double tempo = std::clamp(double(rate), TempoStretch::slowest, TempoStretch::fastest);
    post([tempo](AudioFileOutput& output, uint64_t command) { output.setTempo(tempo, command); });
}

void AudioFilePlayer::deliver(AudioFileOutput::Event event) {
    if (event == AudioFileOutput::Event::ended) Q_EMIT finished();
    if (event == AudioFileOutput::Event::failed) Q_EMIT interrupted();
}

} // namespace sorvel::platform
