#include "AudioFileDecoder.h"

#include "FfmpegError.h"

#include <QFile>
#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace sorvel::platform {
namespace {

// Decoders with state across frames (AAC's overlap, MP3's bit reservoir) need this much audio
// before the first sample that counts after a seek.
constexpr double kSeekRunUp = 0.5;
constexpr size_t kCompactAfter = 1 << 16;

} // namespace

struct AudioFileDecoder::Av {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1;
    double timeBase = 0;
    int64_t startTicks = 0;
    // The current run of decoding began at the file's start (a seek to the beginning).
    bool fromStart = true;

    ~Av() {
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

AudioFileDecoder::AudioFileDecoder(const QString& path)
    : m_av(std::make_unique<Av>()) {
    Av& av = *m_av;
    av_log_set_level(AV_LOG_ERROR);
    const QByteArray name = QFile::encodeName(path);
    checkFfmpeg(avformat_open_input(&av.format, name.constData(), nullptr, nullptr), "open");
    checkFfmpeg(avformat_find_stream_info(av.format, nullptr), "stream info");
    const AVCodec* decoder = nullptr;
    av.stream = av_find_best_stream(av.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    checkFfmpeg(av.stream, "audio stream");
    if (!decoder) throwFfmpegError(AVERROR_DECODER_NOT_FOUND, QStringLiteral("decoder"));
    const AVStream* stream = av.format->streams[av.stream];
    av.timeBase = av_q2d(stream->time_base);
    av.startTicks = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    av.codec = avcodec_alloc_context3(decoder);
    checkFfmpeg(avcodec_parameters_to_context(av.codec, stream->codecpar), "parameters");
    // The decoder trims the encoder's priming by the packets' own times.
    av.codec->pkt_timebase = stream->time_base;
    checkFfmpeg(avcodec_open2(av.codec, decoder, nullptr), "decoder");
    m_rate = av.codec->sample_rate;
    if (m_rate <= 0) throwFfmpegError(AVERROR_INVALIDDATA, QStringLiteral("sample rate"));

    AVChannelLayout in{};
    if (av.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
        av_channel_layout_check(&av.codec->ch_layout) == 0)
        av_channel_layout_default(&in, std::max(1, av.codec->ch_layout.nb_channels));
    else
        checkFfmpeg(av_channel_layout_copy(&in, &av.codec->ch_layout), "layout");
    // More than two channels are folded into stereo: every output plays stereo.
    m_channels = std::min(in.nb_channels, 2);
    AVChannelLayout out{};
    if (m_channels == in.nb_channels)
        checkFfmpeg(av_channel_layout_copy(&out, &in), "layout");
    else
        av_channel_layout_default(&out, m_channels);
    const int made = swr_alloc_set_opts2(&av.resampler, &out, AV_SAMPLE_FMT_FLT, m_rate, &in,
                                         av.codec->sample_fmt, m_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    checkFfmpeg(made, "resampler");
    checkFfmpeg(swr_init(av.resampler), "resampler");

    m_frameCount = measureFrameCount();
}

AudioFileDecoder::~AudioFileDecoder() = default;

// The end of the last whole packet from `from` on (stream ticks), or nothing when none is read.
std::optional<int64_t> AudioFileDecoder::lastPacketEnd(int64_t from) {
    Av& av = *m_av;
    if (from > av.startTicks && av_seek_frame(av.format, av.stream, from, AVSEEK_FLAG_BACKWARD) < 0)
        return {};
    std::optional<int64_t> end;
    while (av_read_frame(av.format, av.packet) >= 0) {
        // A packet cut off by the end of the file does not decode.
        if (av.packet->stream_index == av.stream && !(av.packet->flags & AV_PKT_FLAG_CORRUPT)) {
            const int64_t at = av.packet->pts != AV_NOPTS_VALUE ? av.packet->pts : av.packet->dts;
            if (at != AV_NOPTS_VALUE) end = std::max(end.value_or(at), at + av.packet->duration);
        }
        av_packet_unref(av.packet);
    }
    return end;
}

int64_t AudioFileDecoder::measureFrameCount() {
    Av& av = *m_av;
    const AVStream* stream = av.format->streams[av.stream];
    auto frames = [&](int64_t ticks) {
        return std::max<int64_t>(0, std::llround(double(ticks - av.startTicks) * av.timeBase * m_rate));
    };
    std::optional<int64_t> end;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 &&
        av.format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        // The container's own length, unless the file ends sooner: a killed recording's last
        // fragment is announced whole but cut off.
        const int64_t declared = av.startTicks + stream->duration;
        const std::optional<int64_t> tail = lastPacketEnd(declared - int64_t(10 / av.timeBase));
        if (tail) end = std::min(declared, *tail);
    }
    // A length the container only guesses (from the bit rate), or none: measured from every packet.
    if (!end) {
        rewind();
        end = lastPacketEnd(av.startTicks);
    }
    rewind();
    return end ? frames(*end) : 0;
}

int64_t AudioFileDecoder::pendingFrames() const {
    return int64_t((m_pending.size() - m_pendingOffset) / size_t(m_channels));
}

void AudioFileDecoder::seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, m_frameCount);
    m_ended = false;
    if (m_originKnown && frame >= m_position && frame - m_decodedEnd < kSeekRunUp * m_rate) {
        // A little ahead: decoding on is cheaper than seeking, and as exact.
        const int64_t skip = std::min(frame - m_position, pendingFrames());
        m_pendingOffset += size_t(skip) * size_t(m_channels);
        m_position = frame;
        return;
    }
    seekToPacketsBefore(frame);
    m_position = frame;
}

// Back to the stream's first packet, before its start time where the encoder's priming lies: a
// decoder begun on the packet at the start time makes a frame of silence out of it.
void AudioFileDecoder::rewind() {
    Av& av = *m_av;
    const auto second = int64_t(1 / av.timeBase);
    if (av_seek_frame(av.format, av.stream, av.startTicks - second, AVSEEK_FLAG_BACKWARD) < 0)
        checkFfmpeg(av_seek_frame(av.format, av.stream, av.startTicks, AVSEEK_FLAG_BACKWARD), "rewind");
}

void AudioFileDecoder::seekToPacketsBefore(int64_t frame) {
    Av& av = *m_av;
    const double seconds = double(frame) / m_rate - kSeekRunUp;
    av.fromStart = seconds <= 0;
    if (av.fromStart) {
        rewind();
    } else if (av_seek_frame(av.format, av.stream, av.startTicks + int64_t(std::floor(seconds / av.timeBase)),
                             AVSEEK_FLAG_BACKWARD) < 0) {
        // A demuxer that cannot seek there can still start over.
        av.fromStart = true;
        rewind();
    }
    avcodec_flush_buffers(av.codec);
    m_pending.clear();
    m_pendingOffset = 0;
    m_originKnown = false;
    m_decoderDrained = false;
}

// Places the first frame after a seek on the file's time line; false when it lies after the
// position, where a seek from the beginning has to take over.
bool AudioFileDecoder::place(const AVFrame* frame) {
    Av& av = *m_av;
    if (m_originKnown) return true;
    const int64_t pts = frame->best_effort_timestamp;
    const int64_t start = pts == AV_NOPTS_VALUE
                              ? (av.fromStart ? 0 : m_position)
                              : std::llround(double(pts - av.startTicks) * av.timeBase * m_rate);
    if (start > m_position && !av.fromStart) {
        // The demuxer's seek point lay after the target (it seeks by guesswork).
        const int64_t target = m_position;
        seekToPacketsBefore(0);
        av.fromStart = true;
        m_position = target;
        return false;
    }
    m_originKnown = true;
    m_decodedEnd = start;
    if (start > m_position) {
        // The stream begins late: before its first sample lies silence.
        m_pending.assign(size_t(start - m_position) * size_t(m_channels), 0.0f);
        m_pendingOffset = 0;
    }
    return true;
}

// Appends one decoded frame, cut to [position, frameCount).
void AudioFileDecoder::take(const AVFrame* frame) {
    Av& av = *m_av;
    const int count = frame->nb_samples;
    const int room = std::max(swr_get_out_samples(av.resampler, count), count);
    m_converted.resize(size_t(room) * size_t(m_channels));
    uint8_t* planes[] = {reinterpret_cast<uint8_t*>(m_converted.data())};
    const int made =
        swr_convert(av.resampler, planes, room, const_cast<const uint8_t**>(frame->extended_data), count);
    checkFfmpeg(made, "convert");
    const int64_t start = m_decodedEnd;
    const int64_t from = std::max<int64_t>(0, m_position - start);
    const int64_t to = std::min<int64_t>(made, m_frameCount - start);
    if (to > from)
        m_pending.insert(m_pending.end(), m_converted.begin() + ptrdiff_t(from * m_channels),
                         m_converted.begin() + ptrdiff_t(to * m_channels));
    m_decodedEnd = start + made;
}

// Decodes one more frame into the pending samples; false at the end of the file.
bool AudioFileDecoder::decodeMore() {
    Av& av = *m_av;
    while (true) {
        const int received = avcodec_receive_frame(av.codec, av.frame);
        if (received == 0) {
            const bool placed = place(av.frame);
            if (placed) take(av.frame);
            av_frame_unref(av.frame);
            if (placed) return true;
            continue;
        }
        // The end, or a stream that cannot go on: the file ends there.
        if (received != AVERROR(EAGAIN) || m_decoderDrained) return false;
        if (av_read_frame(av.format, av.packet) < 0) {
            m_decoderDrained = true;
            avcodec_send_packet(av.codec, nullptr);
            continue;
        }
        // A damaged packet (a cut-off fragment) costs its own samples only.
        if (av.packet->stream_index == av.stream) avcodec_send_packet(av.codec, av.packet);
        av_packet_unref(av.packet);
    }
}

int64_t AudioFileDecoder::read(std::vector<float>& out, int64_t frames) {
    while (pendingFrames() < frames && !m_ended) {
        if ((m_originKnown && m_decodedEnd >= m_frameCount) || !decodeMore()) m_ended = true;
    }
    const int64_t count = std::min({frames, pendingFrames(), m_frameCount - m_position});
    if (count <= 0) return 0;
    const auto first = m_pending.begin() + ptrdiff_t(m_pendingOffset);
    out.insert(out.end(), first, first + ptrdiff_t(count * m_channels));
    m_pendingOffset += size_t(count * m_channels);
    m_position += count;
    if (m_pendingOffset > kCompactAfter) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + ptrdiff_t(m_pendingOffset));
        m_pendingOffset = 0;
    }
    return count;
}

} // namespace sorvel::platform
