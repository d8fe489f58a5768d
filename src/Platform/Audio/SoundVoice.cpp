#include "SoundVoice.h"

#include <QTimer>
#include <algorithm>

namespace sorvel::platform {
namespace {

// A short buffer keeps a tap close to its sound; the sound thread does nothing else.
constexpr auto kSoundBuffer = std::chrono::milliseconds(40);
constexpr auto kVoiceFeedInterval = std::chrono::milliseconds(10);
// The server starts a stream once its buffer is full: a shorter sound is padded with silence.
constexpr auto kShortest = std::chrono::milliseconds(100);
// A stream that never confirms its end (a stalled server) is closed anyway.
constexpr auto kVoiceDrainGrace = std::chrono::seconds(2);

std::shared_ptr<const SoundClip> paddedToBuffer(std::shared_ptr<const SoundClip> clip) {
    const int64_t shortest = int64_t(clip->sampleRate) * kShortest.count() / 1000;
    if (clip->frames() >= shortest) return clip;
    auto longer = std::make_shared<SoundClip>(*clip);
    longer->samples.resize(size_t(shortest) * size_t(clip->channels), 0.0f);
    return longer;
}

} // namespace

SoundVoice::SoundVoice(std::shared_ptr<const SoundClip> clip, float volume)
    : m_clip(paddedToBuffer(std::move(clip)))
    , m_output(m_clip->sampleRate, m_clip->channels, kSoundBuffer, volume)
    , m_feeder(std::make_unique<QTimer>()) {
    m_feeder->setTimerType(Qt::PreciseTimer);
    m_feeder->setInterval(kVoiceFeedInterval);
    QObject::connect(m_feeder.get(), &QTimer::timeout, m_feeder.get(), [this] { feed(); });
}

SoundVoice::~SoundVoice() {
    stop();
}

void SoundVoice::start() {
    stop();
    m_io = m_output.start();
    if (!m_io) return;
    m_written = 0;
    feed();
    m_feeder->start();
}

void SoundVoice::stop() {
    m_feeder->stop();
    m_output.stop();
    m_io = nullptr;
}

void SoundVoice::feed() {
    if (!m_io) return;
    const int64_t total = m_clip->frames();
    const qsizetype frameBytes = qsizetype(m_clip->channels * sizeof(float));
    if (m_written < total) {
        const int64_t frames = std::min<int64_t>(m_output.bytesFree() / frameBytes, total - m_written);
        if (frames > 0) {
            const float* from = m_clip->samples.data() + m_written * m_clip->channels;
            m_written += m_io->write(reinterpret_cast<const char*>(from), frames * frameBytes) / frameBytes;
        }
        if (m_written >= total) m_writtenAt = std::chrono::steady_clock::now();
        return;
    }
    const auto heard = int64_t(double(m_output.processedUSecs()) * m_clip->sampleRate / 1e6);
    if (heard >= total || m_output.failed() ||
        std::chrono::steady_clock::now() - m_writtenAt > kSoundBuffer + kVoiceDrainGrace)
        stop();
}

} // namespace sorvel::platform
