/*
 * Plays queued mono samples through a sound stream that is worked from one dedicated thread. The
 * public methods post their work to that thread, where Stream keeps all playback state and needs
 * no lock; only the two frame counters are atomics read from outside. A timer started by begin()
 * calls feed(), which waits for the pre-roll, opens the output, passes on as much as fits and
 * detects the end. An active timer also marks the stream as open: enqueue() and finish() look at
 * it. finish() leaves a callback that end() fires with the outcome.
 */
#include "SpeechAudioOutput.h"

#include "Platform/Audio/AudioOutputSink.h"
#include "Platform/Audio/AudioOutputStream.h"
#include "Platform/Audio/AudioThread.h"
#include "SorvelStorage/Async/Event.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/Async/SerialQueue.h"

#include <QAudioDevice>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>

namespace sorvel::speech {
namespace {

// At 22050 Hz this is 4410 frames, refilled by about twenty feeder ticks.
constexpr auto kSinkBuffer = std::chrono::milliseconds(200);
constexpr auto kFeedInterval = std::chrono::milliseconds(10);
// A stream that never confirms its end (a stalled server) is taken as played after this.
constexpr auto kDrainGrace = std::chrono::seconds(2);

} // namespace

// Lives on the output thread; every member is touched there only.
struct SpeechAudioOutput::Stream {
    std::atomic<long long>* written;
    int sampleRate = 0;
    std::unique_ptr<platform::AudioOutputStream> output;
    QIODevice* io = nullptr;
    std::unique_ptr<QTimer> feeder;
    std::deque<float> pending;
    // Total accepted since the last reset; it does not shrink as frames leave pending, and is
    // compared with the pre-roll only.
    long long queued = 0;
    long long sent = 0;
    double bufferSeconds = 0.1;
    bool started = false;
    bool finishing = false;
    std::chrono::steady_clock::time_point sentAllAt;
    std::function<void(Ending)> onEnd;

    // Keeps the output, its rate and the buffer duration, so the next begin() can reuse them. It
    // does not notify a waiting finish(); callers pair it with end().
    void reset() {
        if (feeder) feeder->stop();
        if (output) output->stop();
        io = nullptr;
        pending.clear();
        queued = 0;
        sent = 0;
        started = false;
        finishing = false;
        written->store(0);
    }

    void end(Ending ending) {
        // Taken out before the call, so it fires at most once and a callback that installs a new
        // onEnd does not have it wiped.
        auto callback = std::move(onEnd);
        onEnd = nullptr;
        if (callback) callback(ending);
    }

    void stop() {
        reset();
        end(Ending::stopped);
    }

    void feed() {
        if (!started) {
            // With 0.1 s at 22050 Hz playback waits for 2205 frames. Once finishing is set a
            // shorter text starts anyway, as no more samples would come to fill the pre-roll.
            if (!finishing && double(queued) < bufferSeconds * sampleRate) return;
            io = output->start();
            started = true;
            if (!io) {
                reset();
                end(Ending::failed);
                return;
            }
        }
        if (!io) return;
        if (output->failed()) {
            reset();
            end(Ending::failed);
            return;
        }
        constexpr qsizetype frameBytes = sizeof(float);
        // Whole frames only: 1003 free bytes hold 250 floats.
        qsizetype frames = std::min<qsizetype>(output->bytesFree() / frameBytes, qsizetype(pending.size()));
        if (frames > 0) {
            // A deque is not contiguous, while write() needs one block of memory.
            std::vector<float> chunk(pending.begin(), pending.begin() + frames);
            const qint64 took = io->write(reinterpret_cast<const char*>(chunk.data()), frames * frameBytes);
            // A write may take less than offered or fail with a negative count; whatever was not
            // taken stays at the front of pending for the next tick.
            const qsizetype done = took > 0 ? qsizetype(took / frameBytes) : 0;
            pending.erase(pending.begin(), pending.begin() + done);
            sent += done;
            written->store(sent);
            if (pending.empty()) sentAllAt = std::chrono::steady_clock::now();
        }
        // An empty queue alone is not the end, since the next piece may still be generating.
        if (!finishing || !pending.empty()) return;
        // Converts played time to frames: 2,000,000 µs at 22050 Hz are 44100. The reading ends
        // when these reach sent, or 2.2 s after the last frame was handed over. With nothing sent,
        // 0 >= 0 ends it as played at once.
        const auto heard = (long long)(double(output->processedUSecs()) * sampleRate / 1e6);
        if (heard >= sent || std::chrono::steady_clock::now() - sentAllAt > kSinkBuffer + kDrainGrace) {
            reset();
            end(Ending::played);
        }
    }
};

SpeechAudioOutput::SpeechAudioOutput()
    : m_thread(std::make_shared<async::SerialQueue>(QStringLiteral("speech-output")))
    , m_stream(std::make_shared<Stream>()) {
    m_stream->written = &m_written;
}

SpeechAudioOutput::~SpeechAudioOutput() {
    auto stream = m_stream;
    // The timer and the output are destroyed on the thread that made them; the captured shared
    // pointer keeps Stream alive until then.
    m_thread->post([stream] {
        stream->stop();
        stream->feeder.reset();
        stream->output.reset();
    });
    platform::finishAudioThread(std::move(m_thread));
}

QCoro::Task<bool> SpeechAudioOutput::begin(int sampleRate) {
    auto stream = m_stream;
    m_enqueued.store(0);
    QThread& thread = *m_thread->thread();
    auto beginning = async::offThread(thread, [stream, sampleRate] {
        // Ends any earlier stream first, so its waiting finish() resolves as stopped. The feeder
        // is then inactive, and stays so if a check below returns false.
        stream->stop();
        if (!platform::AudioOutputSink::serverAnswers()) return false;
        platform::AudioOutputSink::nameApplication();
        if (QMediaDevices::defaultAudioOutput().isNull()) return false;
        if (!stream->output || stream->sampleRate != sampleRate) {
            stream->output = std::make_unique<platform::AudioOutputStream>(sampleRate, 1, kSinkBuffer);
            stream->sampleRate = sampleRate;
        }
        if (!stream->feeder) {
            // Created on the output thread so that its timeouts arrive there. The handler takes a
            // raw pointer because a shared one would make Stream own itself through its timer.
            stream->feeder = std::make_unique<QTimer>();
            stream->feeder->setTimerType(Qt::PreciseTimer);
            stream->feeder->setInterval(kFeedInterval);
            QObject::connect(stream->feeder.get(), &QTimer::timeout, stream->feeder.get(),
                             [raw = stream.get()] { raw->feed(); });
        }
        stream->feeder->start();
        return true;
    });
    co_return co_await std::move(beginning);
}

void SpeechAudioOutput::enqueue(std::vector<float> samples) {
    if (samples.empty()) return;
    // Counted at the call, so samples dropped below are included.
    m_enqueued += static_cast<long long>(samples.size());
    m_thread->post([stream = m_stream, samples = std::move(samples)] {
        // Samples that arrive after a stop or an end are dropped instead of leaking into the next
        // stream.
        if (!stream->feeder || !stream->feeder->isActive()) return;
        stream->pending.insert(stream->pending.end(), samples.begin(), samples.end());
        stream->queued += (long long)samples.size();
    });
}

void SpeechAudioOutput::setBufferDuration(double seconds) {
    // Negative durations become 0, which lets playback start on the next tick; a stream already
    // started is not affected.
    m_thread->post([stream = m_stream, seconds] { stream->bufferSeconds = std::max(0.0, seconds); });
}

QCoro::Task<SpeechAudioOutput::Ending> SpeechAudioOutput::finish() {
    struct Waiting {
        async::Event done;
        Ending ending = Ending::stopped;
    };
    auto waiting = std::make_shared<Waiting>();
    // The event lives on the caller's thread, so the queued call sets it there and not on the
    // output thread. The lambdas share ownership of Waiting until the report is delivered.
    QObject* context = &waiting->done;
    m_thread->post([stream = m_stream, waiting, context] {
        const auto report = [waiting, context](Ending ending) {
            QMetaObject::invokeMethod(
                context,
                [waiting, ending] {
                    waiting->ending = ending;
                    waiting->done.set();
                },
                Qt::QueuedConnection);
        };
        if (!stream->feeder || !stream->feeder->isActive()) return report(Ending::stopped);
        // Releases an earlier finish() still waiting before its callback is replaced.
        stream->end(Ending::stopped);
        stream->finishing = true;
        stream->onEnd = report;
        // Feeds at once instead of waiting for a tick; this may already end the stream, so onEnd
        // has to be set before it.
        stream->feed();
    });
    async::Event& done = waiting->done;
    co_await done;
    co_return waiting->ending;
}

void SpeechAudioOutput::stop() {
    m_thread->post([stream = m_stream] { stream->stop(); });
}

} // namespace sorvel::speech
