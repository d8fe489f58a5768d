/*
 * Plays a file by topping up an audio sink from a timer, and works out from the sink's processed
 * time which file frame is being heard. A command stores its number first and then runs inside
 * guarded(), so its report carries that number and a decoding exception becomes a failed event.
 * While a sink runs, the position is output frames mapped through the reader; at rest it is
 * m_restFrame. Before a sink is started again, m_restFrame and the reader must stand at the same
 * file frame, because output frames are then counted from zero.
 */
#include "AudioFileOutput.h"

#include <QTimer>
#include <algorithm>

namespace sorvel::platform {
namespace {

// Sound the sink holds ahead: enough that a loaded machine never lets it run dry, little enough
// that a speed change is heard soon.
constexpr auto kPlaybackBuffer = std::chrono::milliseconds(200);
// Ten feeds fit into the 200 ms buffer, so a few late ticks do not run the sink dry.
constexpr auto kFeedInterval = std::chrono::milliseconds(20);
// A sink that never confirms its last frames (a stalled server) still ends the file.
constexpr auto kDrainGrace = std::chrono::seconds(2);

} // namespace

AudioFileOutput::AudioFileOutput(std::unique_ptr<AudioFileDecoder> decoder, Notify notify)
    : m_reader(std::move(decoder))
    , m_notify(std::move(notify))
    , m_output(m_reader.decoder().sampleRate(), m_reader.decoder().channels(), kPlaybackBuffer)
    , m_feeder(std::make_unique<QTimer>()) {
    m_feeder->setTimerType(Qt::PreciseTimer);
    m_feeder->setInterval(kFeedInterval);
    QObject::connect(m_feeder.get(), &QTimer::timeout, m_feeder.get(), [this] { feed(); });
}

AudioFileOutput::~AudioFileOutput() {
    stopSink();
}

void AudioFileOutput::play(uint64_t command) {
    m_applied = command;
    guarded([&] {
        if (!m_io) startSink();
        // Skipped when startSink() came back without a sink: it has then already reported failed
        // or ended.
        if (m_io) report(Event::progress, heardFileFrame());
    });
}

void AudioFileOutput::pause(uint64_t command) {
    m_applied = command;
    guarded([&] {
        if (m_io) {
            // Must be read before stopSink(), which clears m_io and makes heardFileFrame() answer
            // with m_restFrame. The reader has run ahead by what the sink still held, so it goes
            // back to the heard frame.
            const int64_t heard = heardFileFrame();
            stopSink();
            m_restFrame = heard;
            m_reader.restart(heard);
        }
        // Sent even when nothing was playing, so that the command's number is confirmed.
        report(Event::progress, m_restFrame);
    });
}

void AudioFileOutput::seek(int64_t frame, uint64_t command) {
    m_applied = command;
    guarded([&] {
        frame = std::clamp<int64_t>(frame, 0, m_reader.decoder().frameCount());
        const bool playing = m_io;
        stopSink();
        m_restFrame = m_lastHeard = frame;
        m_reader.restart(frame);
        if (playing) startSink();
        // If playback was running but m_io is now null, startSink() has reported failed or ended,
        // and a progress report would contradict it.
        if (m_io || !playing) report(Event::progress, frame);
    });
}

void AudioFileOutput::setTempo(double tempo, uint64_t command) {
    m_applied = command;
    guarded([&] {
        m_reader.setTempo(tempo);
        report(Event::progress, heardFileFrame());
    });
}

void AudioFileOutput::guarded(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception&) {
        // A file that stops decoding midway plays no further.
        fail();
    }
}

void AudioFileOutput::startSink() {
    m_io = m_output.start();
    if (!m_io) {
        fail();
        return;
    }
    // The sink's processed time starts again with each stream, so the count it is compared with
    // does too.
    m_written = 0;
    m_lastHeard = m_restFrame;
    m_drainedAt = {};
    m_feeder->start();
    // Fills the sink now instead of one interval later. This may already end or fail playback and
    // clear m_io.
    feed();
}

void AudioFileOutput::stopSink() {
    m_feeder->stop();
    m_output.stop();
    m_io = nullptr;
}

void AudioFileOutput::feed() {
    guarded([this] { feedSink(); });
}

void AudioFileOutput::feedSink() {
    if (!m_io) return;
    if (m_output.failed()) {
        // The sound server went away, or the device did.
        fail();
        return;
    }
    const int channels = m_reader.decoder().channels();
    // Whole frames only: with two channels a frame is 8 bytes, so 4100 free bytes give 512 frames.
    const int64_t room = m_output.bytesFree() / qsizetype(channels * sizeof(float));
    if (room > 0 && !m_reader.atEnd()) {
        m_block.clear();
        const int64_t frames = m_reader.read(m_block, room);
        if (frames > 0) {
            m_io->write(reinterpret_cast<const char*>(m_block.data()),
                        qint64(m_block.size() * sizeof(float)));
            m_written += frames;
        }
    }
    const int64_t heard = heardOutputFrames();
    m_lastHeard = m_reader.fileFrame(heard);
    if (m_reader.atEnd()) {
        const auto now = std::chrono::steady_clock::now();
        // A default time point means the reader has not been seen at its end. The limit runs from
        // the first such feed: 200 ms of buffer plus 2 s of grace.
        if (m_drainedAt == std::chrono::steady_clock::time_point()) m_drainedAt = now;
        if (heard >= m_written || now - m_drainedAt > kPlaybackBuffer + kDrainGrace) {
            // The last frame has been heard. Played out, the file starts over from its beginning.
            stopSink();
            m_reader.restart(0);
            m_restFrame = 0;
            report(Event::ended, 0);
            return;
        }
    }
    report(Event::progress, m_lastHeard);
}

int64_t AudioFileOutput::heardOutputFrames() const {
    if (!m_io) return 0;
    const double rate = m_reader.decoder().sampleRate();
    // 500000 microseconds at 48000 Hz are 24000 frames. The minimum keeps the position within what
    // was written.
    const auto frames = int64_t(double(m_output.processedUSecs()) * rate / 1e6);
    return std::min(frames, m_written);
}

int64_t AudioFileOutput::heardFileFrame() const {
    return m_io ? m_reader.fileFrame(heardOutputFrames()) : m_restFrame;
}

void AudioFileOutput::report(Event event, int64_t fileFrame) {
    Report report;
    report.seconds = double(fileFrame) / m_reader.decoder().sampleRate();
    report.playing = m_io;
    // Sound already in the sink keeps the tempo it was made at, so after setTempo() this lags
    // behind the reader's own setting.
    report.tempo = m_io ? m_reader.tempoAt(heardOutputFrames()) : m_reader.tempo();
    report.applied = m_applied;
    report.at = std::chrono::steady_clock::now();
    m_notify(event, report);
}

void AudioFileOutput::fail() {
    stopSink();
    m_restFrame = m_lastHeard;
    try {
        m_reader.restart(m_restFrame);
    } catch (const std::exception&) {
        // Nothing more to play from here; the report still tells where it stopped.
    }
    report(Event::failed, m_restFrame);
}

} // namespace sorvel::platform
