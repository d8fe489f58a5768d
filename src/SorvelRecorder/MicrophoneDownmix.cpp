#include "MicrophoneDownmix.h"

#include "AudioFileReader.h"
#include "CafFile.h"
#include "RecorderError.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace sorvel::recorder::MicrophoneDownmix {
namespace {

constexpr int64_t kBlockFrames = 48000;

} // namespace

QString Plan::line() const {
    QString text = inputChannels < 2 ? QStringLiteral("вход 1 кан.")
                                     : QStringLiteral("вход ") + QString::number(inputChannels) +
                                           QStringLiteral(" кан. - свожу в один канал средним");
    if (gain != 1) {
        text += QStringLiteral(", усиление +") +
                QString::number(std::lround(20.0 * std::log10(double(gain)))) +
                QStringLiteral(" дБ: встроенный микрофон в режиме голосовой обработки");
    }
    return text;
}

std::shared_ptr<PcmBuffer> prepare(const std::shared_ptr<PcmBuffer>& buffer, const Plan& plan) {
    if (plan.isPassThrough()) return buffer;
    const uint32_t channels = buffer->format().channels;
    if (channels == 0) return nullptr;
    if (channels != 1 && buffer->format().interleaved) return nullptr;
    const int64_t frames = buffer->frameLength();
    auto mono =
        PcmBuffer::make(AudioFormat::standard(buffer->format().sampleRate, 1), std::max<int64_t>(frames, 1));
    mono->setFrameLength(frames);
    if (frames == 0) return mono;
    float* out = mono->plane(0);
    std::copy_n(buffer->plane(0), frames, out);
    for (uint32_t c = 1; c < channels; ++c) {
        const float* in = buffer->plane(c);
        for (int64_t f = 0; f < frames; ++f)
            out[f] += in[f];
    }
    const float scale = plan.gain / float(channels);
    for (int64_t f = 0; f < frames; ++f)
        out[f] *= scale;
    if (plan.gain > 1) {
        for (int64_t f = 0; f < frames; ++f)
            out[f] = std::clamp(out[f], -1.0f, 1.0f);
    }
    return mono;
}

void monoCopy(const QString& source, const QString& destination, float gain) {
    AudioFileReader reader(source);
    const AudioFormat format = reader.format();
    if (format.channels == 0 || format.sampleRate <= 0)
        throw RecorderError(RecorderError::Case::writerFailed);
    CafFile copy(destination, AudioFormat::standard(format.sampleRate, 1));
    const Plan plan{format.channels, gain};
    while (true) {
        const std::shared_ptr<PcmBuffer> block = reader.read(kBlockFrames);
        if (block->frameLength() == 0) break;
        const std::shared_ptr<PcmBuffer> mono = prepare(block, plan);
        if (!mono) throw RecorderError(RecorderError::Case::writerFailed);
        copy.write(*mono);
    }
}

Composable composable(const QStringList& urls) {
    Composable result;
    for (const QString& url : urls) {
        uint32_t channels = 0;
        try {
            channels = AudioFileReader(url).format().channels;
        } catch (const std::exception&) {
            // Unreadable files pass unchanged; their user meets the failure.
        }
        if (channels <= 2) {
            result.urls << url;
            continue;
        }
        const QString copy = QDir(QDir::tempPath())
                                 .filePath(QStringLiteral("sorvel-mono-") +
                                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                           QStringLiteral(".caf"));
        result.temporary << copy;
        try {
            monoCopy(url, copy, 10);
        } catch (...) {
            for (const QString& made : result.temporary)
                QFile::remove(made);
            throw;
        }
        result.urls << copy;
    }
    return result;
}

} // namespace sorvel::recorder::MicrophoneDownmix
