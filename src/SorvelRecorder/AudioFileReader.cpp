/*
 * Pulls audio through a chain of demuxer, decoder and resampler and keeps the result in
 * per-channel queues. The constructor opens the whole chain and settles the output format. Each
 * read goes through fill, which calls decodeMore until enough frames are queued or the file ends,
 * then copies them out. Reads advance one shared position, so blocks come out in file order and
 * there is no way back.
 */
#include "AudioFileReader.h"

#include "FfmpegError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace sorvel::recorder {

// Owns each FFmpeg object of the chain. It is a finished member before the constructor's body
// runs, so an error thrown halfway through opening still frees what was made.
struct AudioFileReader::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1;
    // Set once the demuxer has ended and the decoder has been told so.
    bool drained = false;
    // Set once the resampler has been asked for its tail, so that it is asked only once.
    bool flushed = false;
    // One queue of samples per output channel, all of the same length.
    std::vector<std::vector<float>> pending;
    // Frames at the front of each queue that were already handed out but not yet erased.
    size_t consumed = 0;

    ~State() {
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

AudioFileReader::AudioFileReader(const QString& path, std::optional<AudioFormat> output)
    : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    av_log_set_level(AV_LOG_ERROR);
    checkFfmpeg(avformat_open_input(&s.format, path.toUtf8().constData(), nullptr, nullptr), "open");
    checkFfmpeg(avformat_find_stream_info(s.format, nullptr), "stream info");
    const AVCodec* decoder = nullptr;
    s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    checkFfmpeg(s.stream, "audio stream");
    s.codec = avcodec_alloc_context3(decoder);
    checkFfmpeg(avcodec_parameters_to_context(s.codec, s.format->streams[s.stream]->codecpar), "parameters");
    checkFfmpeg(avcodec_open2(s.codec, decoder, nullptr), "decoder");

    AVChannelLayout inLayout{};
    // Some files state only a channel count. The resampler is then given the usual layout for that
    // count.
    if (s.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, s.codec->ch_layout.nb_channels);
    else
        checkFfmpeg(av_channel_layout_copy(&inLayout, &s.codec->ch_layout), "layout");
    m_format = output.value_or(AudioFormat::standard(s.codec->sample_rate, uint32_t(inLayout.nb_channels)));
    if (m_format.channels == 0) m_format.channels = uint32_t(inLayout.nb_channels);
    // The resampler writes one plane per channel, so the format is planar even when the caller
    // asked for interleaved.
    m_format.interleaved = false;
    AVChannelLayout outLayout{};
    // With an equal channel count the file's own layout is kept and channels pass through unmixed;
    // otherwise the resampler mixes to the default layout of the new count.
    if (int(m_format.channels) == inLayout.nb_channels)
        checkFfmpeg(av_channel_layout_copy(&outLayout, &inLayout), "layout");
    else
        av_channel_layout_default(&outLayout, int(m_format.channels));
    const int made =
        swr_alloc_set_opts2(&s.resampler, &outLayout, AV_SAMPLE_FMT_FLTP, int(m_format.sampleRate), &inLayout,
                            s.codec->sample_fmt, s.codec->sample_rate, 0, nullptr);
    // The layouts are released before the result is checked, since a throw would otherwise leak
    // them.
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    checkFfmpeg(made, "resampler");
    checkFfmpeg(swr_init(s.resampler), "resampler");
    s.pending.resize(m_format.channels);
}

AudioFileReader::~AudioFileReader() = default;

// Decodes one more frame into the pending samples; false at the end of the file.
bool AudioFileReader::decodeMore() {
    State& s = *m_state;
    // The decoder is asked for output first and is fed only when it answers EAGAIN, because one
    // packet may yield several frames or none.
    while (true) {
        const int received = avcodec_receive_frame(s.codec, s.frame);
        if (received == 0) {
            // An upper bound that includes what the resampler still holds from before. 1024 frames
            // from 44100 to 48000 Hz make about 1115, so the input count would be too small a
            // buffer.
            const int room = swr_get_out_samples(s.resampler, s.frame->nb_samples);
            std::vector<std::vector<float>> out(m_format.channels,
                                                std::vector<float>(size_t(std::max(room, 1))));
            std::vector<uint8_t*> planes;
            for (auto& plane : out)
                planes.push_back(reinterpret_cast<uint8_t*>(plane.data()));
            const int converted =
                swr_convert(s.resampler, planes.data(), room,
                            const_cast<const uint8_t**>(s.frame->extended_data), s.frame->nb_samples);
            // Released before the check, so a failed conversion does not leave the frame's buffers
            // held.
            av_frame_unref(s.frame);
            checkFfmpeg(converted, "resample");
            for (uint32_t c = 0; c < m_format.channels; ++c)
                s.pending[c].insert(s.pending[c].end(), out[c].begin(), out[c].begin() + converted);
            // True even when the resampler kept everything and nothing was added; fill simply asks
            // again.
            return true;
        }
        // The decoder is empty, but a rate change can leave the last frames inside the resampler.
        // They are taken once, and the calls after that return false.
        if (received == AVERROR_EOF) {
            if (s.flushed) return false;
            s.flushed = true;
            const int room = std::max(swr_get_out_samples(s.resampler, 0), 1);
            std::vector<std::vector<float>> out(m_format.channels, std::vector<float>(size_t(room)));
            std::vector<uint8_t*> planes;
            for (auto& plane : out)
                planes.push_back(reinterpret_cast<uint8_t*>(plane.data()));
            // Null input makes the resampler give up its tail. An error here counts as the end of
            // the file and is not thrown.
            const int converted = swr_convert(s.resampler, planes.data(), room, nullptr, 0);
            for (uint32_t c = 0; c < m_format.channels && converted > 0; ++c)
                s.pending[c].insert(s.pending[c].end(), out[c].begin(), out[c].begin() + converted);
            return converted > 0;
        }
        if (received != AVERROR(EAGAIN)) throwFfmpegError(received, QStringLiteral("decode"));
        if (s.drained) {
            checkFfmpeg(avcodec_send_packet(s.codec, nullptr), "decode");
            continue;
        }
        const int read = av_read_frame(s.format, s.packet);
        if (read == AVERROR_EOF) {
            // A null packet puts the decoder into draining: it returns the frames it held back,
            // then AVERROR_EOF, which leads to the branch above.
            s.drained = true;
            checkFfmpeg(avcodec_send_packet(s.codec, nullptr), "decode");
            continue;
        }
        checkFfmpeg(read, "read");
        // Packets of other streams, such as video, are read and dropped.
        if (s.packet->stream_index == s.stream) {
            const int sent = avcodec_send_packet(s.codec, s.packet);
            // A damaged packet (a cut-off fragment) ends nothing: the rest still decodes.
            if (sent < 0 && sent != AVERROR_INVALIDDATA) throwFfmpegError(sent, QStringLiteral("decode"));
        }
        av_packet_unref(s.packet);
    }
}

std::shared_ptr<PcmBuffer> AudioFileReader::read(int64_t frames) {
    // The capacity is at least one frame even for a request of 0; the length set by fill still
    // tells what was read.
    auto buffer = PcmBuffer::make(m_format, std::max<int64_t>(frames, 1));
    fill(*buffer, frames);
    return buffer;
}

void AudioFileReader::read(PcmBuffer& into) {
    fill(into, into.frameCapacity());
}

// Decodes until the request can be met, so a count below the request means that the file has
// ended. The target must have a plane for each of the reader's channels and room for the frames
// copied.
void AudioFileReader::fill(PcmBuffer& into, int64_t frames) {
    State& s = *m_state;
    // The first channel speaks for all, since decodeMore adds the same number of samples to each.
    auto available = [&] { return s.pending.empty() ? 0 : int64_t(s.pending[0].size() - s.consumed); };
    while (available() < frames && decodeMore()) {
    }
    const int64_t count = std::min(frames, available());
    into.setFrameLength(count);
    for (uint32_t c = 0; c < m_format.channels; ++c)
        std::copy_n(s.pending[c].begin() + ptrdiff_t(s.consumed), count, into.plane(c));
    s.consumed += size_t(count);
    // Erasing shifts the whole remainder, so it waits until more than 65536 frames are used up.
    // With reads of 1024, the 64th reaches exactly 65536 and erases nothing; the 65th makes 66560
    // and clears them.
    if (s.consumed > (1u << 16)) {
        for (auto& plane : s.pending)
            plane.erase(plane.begin(), plane.begin() + ptrdiff_t(s.consumed));
        s.consumed = 0;
    }
}

std::shared_ptr<PcmBuffer> AudioFileReader::readAll(const QString& path, std::optional<AudioFormat> output) {
    AudioFileReader reader(path, output);
    std::vector<std::shared_ptr<PcmBuffer>> blocks;
    int64_t total = 0;
    // Blocks of 65536 frames are gathered until the first empty one, as the total is known only at
    // the end. While they are joined, the audio is in memory twice.
    for (auto block = reader.read(1 << 16); block->frameLength() > 0; block = reader.read(1 << 16)) {
        total += block->frameLength();
        blocks.push_back(block);
    }
    auto all = PcmBuffer::make(reader.format(), std::max<int64_t>(total, 1));
    all->setFrameLength(total);
    int64_t at = 0;
    for (const auto& block : blocks) {
        for (uint32_t c = 0; c < reader.format().channels; ++c)
            std::copy_n(block->plane(c), block->frameLength(), all->plane(c) + at);
        at += block->frameLength();
    }
    return all;
}

} // namespace sorvel::recorder
