/*
 * Turns microphone buffers into the track file's format in two steps: a downmix by the plan, then
 * a libswresample pass if rate or channel count still differs. The resampler is set up once in the
 * constructor and carries its state from buffer to buffer, so one object serves one continuous
 * stream and its buffers must arrive in order. Failures do not throw: they go to the shared
 * failure note and the buffer is dropped.
 */
#include "MicrophoneTapConversion.h"

#include "CaptureErrorText.h"
#include "SorvelStorage/SorvelError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include <cmath>

namespace sorvel::recorder {

MicrophoneTapConversion::MicrophoneTapConversion(AudioFormat input, AudioFormat file,
                                                 MicrophoneDownmix::Plan plan, CaptureJournal* journal)
    : m_plan(plan)
    , m_fileFormat(file)
    , m_downmixed(plan.isPassThrough() ? input : AudioFormat::standard(input.sampleRate, 1))
    , m_failure(journal) {
    // convert() repeats this comparison, because a null m_converter alone could mean either that
    // none is needed or that setting it up failed.
    if (m_downmixed.sampleRate == m_fileFormat.sampleRate && m_downmixed.channels == m_fileFormat.channels)
        return;
    AVChannelLayout in;
    AVChannelLayout out;
    av_channel_layout_default(&in, int(m_downmixed.channels));
    av_channel_layout_default(&out, int(m_fileFormat.channels));
    // Planar float on both sides matches the one-plane-per-channel pointers that convert() hands
    // over. On failure swr_free sets the pointer to null, and the trouble is noted when the first
    // buffer needs the converter.
    if (swr_alloc_set_opts2(&m_converter, &out, AV_SAMPLE_FMT_FLTP, int(m_fileFormat.sampleRate), &in,
                            AV_SAMPLE_FMT_FLTP, int(m_downmixed.sampleRate), 0, nullptr) < 0 ||
        swr_init(m_converter) < 0)
        swr_free(&m_converter);
}

MicrophoneTapConversion::~MicrophoneTapConversion() {
    // Does nothing for a null converter.
    swr_free(&m_converter);
}

std::shared_ptr<PcmBuffer> MicrophoneTapConversion::convert(const std::shared_ptr<PcmBuffer>& buffer) {
    // Null means there is nothing to write; it is not by itself a failure.
    if (buffer->frameLength() == 0) return nullptr;
    std::shared_ptr<PcmBuffer> mono = MicrophoneDownmix::prepare(buffer, m_plan);
    if (!mono) {
        m_failure.note(QStringLiteral("буфер входа (") + buffer->format().text() +
                       QStringLiteral(") не свёлся в один канал - такие буферы не пишутся"));
        return nullptr;
    }
    if (m_downmixed.sampleRate == m_fileFormat.sampleRate && m_downmixed.channels == m_fileFormat.channels)
        return mono;
    if (!m_converter) {
        m_failure.note(
            QStringLiteral("буфер входа (") + mono->format().text() +
            QStringLiteral(") не переведён в формат файла (") + m_fileFormat.text() + QStringLiteral("): ") +
            CaptureErrorText::describe(ForeignError(QStringLiteral("ffmpeg"), AVERROR(EINVAL), {})) +
            QStringLiteral(" - такие буферы не пишутся"));
        return nullptr;
    }
    // Room for the resampled frames plus a margin for those the converter still holds from earlier
    // calls. 4096 frames from 44.1 to 48 kHz give 4458, so the capacity is 5482.
    const auto capacity = int64_t(std::trunc(m_fileFormat.sampleRate / mono->format().sampleRate *
                                             double(mono->frameLength()))) +
                          1024;
    auto output = PcmBuffer::make(m_fileFormat, capacity);
    // For planar audio swr_convert expects an array with one pointer per channel.
    std::vector<uint8_t*> outPlanes;
    for (uint32_t c = 0; c < output->planes(); ++c)
        outPlanes.push_back(reinterpret_cast<uint8_t*>(output->plane(c)));
    std::vector<const uint8_t*> inPlanes;
    for (uint32_t c = 0; c < mono->planes(); ++c)
        inPlanes.push_back(reinterpret_cast<const uint8_t*>(mono->plane(c)));
    // The converter keeps its state between buffers: it is never flushed mid-recording.
    const int converted =
        swr_convert(m_converter, outPlanes.data(), int(capacity), inPlanes.data(), int(mono->frameLength()));
    // A negative result is an ffmpeg error code, passed on as such to the note.
    if (converted < 0) {
        m_failure.note(QStringLiteral("буфер входа (") + mono->format().text() +
                       QStringLiteral(") не переведён в формат файла (") + m_fileFormat.text() +
                       QStringLiteral("): ") +
                       CaptureErrorText::describe(ForeignError(QStringLiteral("ffmpeg"), converted, {})) +
                       QStringLiteral(" - такие буферы не пишутся"));
        return nullptr;
    }
    // The resampler may take in frames while its filter fills and give none back yet. They come
    // out with a later buffer, so nothing is noted.
    if (converted == 0) return nullptr;
    // The buffer was made at full capacity; only this many frames hold audio.
    output->setFrameLength(converted);
    return output;
}

} // namespace sorvel::recorder
