/*
 * Decodes the audio stream of a media file with FFmpeg into mono float samples and cuts them to a
 * time range. decode() runs decodeOnce(), which opens the file, may seek, passes packets through
 * step() and feed() into a MonoSink and trims the result; when a seek lands too late it runs once
 * more from the beginning. holdsAudio() shares the opening and feeding but stops after a limited
 * number of packets and keeps no samples. Failures travel as ForeignError exceptions, which
 * holdsAudio() turns into false.
 */
#include "AudioDecoder.h"

#include "SorvelStorage/SorvelError.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace sorvel::whisper {
namespace {

ForeignError ffmpegError(int code, const QString& description) {
    return ForeignError(QStringLiteral("ffmpeg"), code, description);
}

QString describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The FFmpeg functions used by these closers take a pointer's address in order to null it; here
// that changes only the parameter's copy, while the object itself is freed.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct ResamplerCloser {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Resamples each frame to 16 kHz planar float and mixes the channels into one.
class MonoSink {
public:
    explicit MonoSink(AudioDecoder::ChannelMix mix)
        : m_mix(mix) {}

    void push(const AVFrame* frame) {
        // Sample format, rate and layout come from the decoded frame itself, so the resampler
        // cannot be made before the first one arrives.
        if (!m_resampler) open(frame);
        // extended_data lists the planes of every channel, also when there are more than the fixed
        // data array holds.
        convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    }
    void flush() {
        // Null input makes the resampler give out the samples it still holds back. If no frame
        // ever came there is no resampler and nothing to drain.
        if (m_resampler) convert(nullptr, 0);
    }
    std::vector<float>& samples() { return m_samples; }

private:
    void open(const AVFrame* frame) {
        AVChannelLayout layout{};
        // An unspecified or invalid layout is replaced by the default one for its channel count: 2
        // channels become stereo, and a count of 0 is taken as 1.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
            av_channel_layout_check(&frame->ch_layout) == 0)
            av_channel_layout_default(&layout, std::max(1, frame->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&layout, &frame->ch_layout);
        // Must be read before the uninit below, which resets the layout.
        m_channels = layout.nb_channels;
        SwrContext* context = nullptr;
        // Input and output share one layout, so the resampler changes only rate and sample format;
        // the channels are mixed in convert().
        int code =
            swr_alloc_set_opts2(&context, &layout, AV_SAMPLE_FMT_FLTP, AudioDecoder::sampleRate, &layout,
                                AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        // Handed to the owner before the result is checked, so a failed swr_init() still frees the
        // context when the exception leaves.
        m_resampler.reset(context);
        if (code >= 0) code = swr_init(context);
        if (code < 0)
            throw ffmpegError(code, QStringLiteral("The audio cannot be resampled: %1.").arg(describe(code)));
    }

    void convert(const uint8_t** input, int count) {
        // An upper bound that includes samples delayed from earlier calls; swr_convert() below
        // returns the real count, which may be smaller.
        const int capacity = swr_get_out_samples(m_resampler.get(), count);
        if (capacity <= 0) return;
        m_planes.resize(std::size_t(m_channels));
        std::vector<uint8_t*> pointers;
        for (auto& plane : m_planes) {
            plane.resize(std::size_t(capacity));
            pointers.push_back(reinterpret_cast<uint8_t*>(plane.data()));
        }
        const int produced = swr_convert(m_resampler.get(), pointers.data(), capacity, input, count);
        if (produced < 0)
            throw ffmpegError(produced,
                              QStringLiteral("The audio cannot be resampled: %1.").arg(describe(produced)));
        // With average, stereo samples 0.5 and 0.25 give 0.375; otherwise the plain sum 0.75
        // stays, and such a sum may exceed 1.
        const float scale = m_mix == AudioDecoder::ChannelMix::average ? 1.0f / float(m_channels) : 1.0f;
        const std::size_t first = m_samples.size();
        // The new range starts at zero because each plane is then added onto it.
        m_samples.resize(first + std::size_t(produced), 0.0f);
        for (const auto& plane : m_planes)
            for (int i = 0; i < produced; ++i)
                m_samples[first + std::size_t(i)] += plane[std::size_t(i)];
        if (scale != 1.0f)
            for (std::size_t i = first; i < m_samples.size(); ++i)
                m_samples[i] *= scale;
    }

    AudioDecoder::ChannelMix m_mix;
    std::unique_ptr<SwrContext, ResamplerCloser> m_resampler;
    int m_channels = 1;
    // One buffer per channel, overwritten by each convert() and kept between calls so that its
    // memory is reused.
    std::vector<std::vector<float>> m_planes;
    std::vector<float> m_samples;
};

// Members are destroyed in reverse order, so the codec goes before the container it was set up
// from. The index names the chosen stream within format.
struct OpenStream {
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecCloser> codec;
    int index = -1;
};

OpenStream openAudio(const QString& path) {
    OpenStream open;
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    int code = avformat_open_input(&format, name.constData(), nullptr, nullptr);
    if (code < 0)
        throw ffmpegError(code,
                          QStringLiteral("The file cannot be opened as media: %1.").arg(describe(code)));
    // Owned only from here on: when opening fails, avformat_open_input() has already freed the
    // context itself.
    open.format.reset(format);
    code = avformat_find_stream_info(format, nullptr);
    if (code < 0)
        throw ffmpegError(code, QStringLiteral("The media file cannot be read: %1.").arg(describe(code)));
    const AVCodec* decoder = nullptr;
    // The two -1 arguments ask for no particular stream and no related one; the matching decoder
    // comes back with the index.
    open.index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (open.index < 0 || !decoder)
        throw ffmpegError(open.index, QStringLiteral("The file holds no decodable audio stream."));
    open.codec.reset(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(open.codec.get(), format->streams[open.index]->codecpar);
    code = avcodec_open2(open.codec.get(), decoder, nullptr);
    if (code < 0)
        throw ffmpegError(code, QStringLiteral("The audio decoder cannot start: %1.").arg(describe(code)));
    return open;
}

double streamStart(const AVStream* stream) {
    // Converts ticks to seconds: a start_time of 25 with a time base of 1/1000 is 0.025 s. A
    // stream without a start time counts as starting at 0.
    return stream->start_time == AV_NOPTS_VALUE ? 0.0
                                                : double(stream->start_time) * av_q2d(stream->time_base);
}

// Seeks to a key point at or before start; returns the time the decoded samples will begin at.
std::optional<double> seekBefore(OpenStream& open, double start) {
    if (start <= 0) return std::nullopt;
    AVStream* stream = open.format->streams[open.index];
    // Decoders with state across frames (MP3's bit reservoir, AAC's overlap) need a run-up
    // before the first sample that counts.
    constexpr double runUp = 0.5;
    // start counts from the beginning of the file, so the stream's own start is added to reach
    // container timestamps. For start 10, a stream start of 1 and a time base of 1/1000, the
    // target is (9.5 + 1) * 1000 = 10500.
    const auto target =
        int64_t(std::floor((std::max(0.0, start - runUp) + streamStart(stream)) / av_q2d(stream->time_base)));
    if (av_seek_frame(open.format.get(), open.index, target, AVSEEK_FLAG_BACKWARD) < 0)
        return std::nullopt; // unseekable input: decode from the beginning and cut
    // Drops what the decoder remembers from before the jump, which does not belong to the packets
    // that follow.
    avcodec_flush_buffers(open.codec.get());
    // The caller only looks at whether a value came back; the actual beginning is taken from the
    // first decoded frame.
    return 0.0;
}

double frameTime(const AVFrame* frame, const AVStream* stream) {
    const int64_t pts = frame->best_effort_timestamp;
    // The stream's start is taken off, so the result is on the same scale as start and end. A
    // frame without a timestamp counts as 0.
    return pts == AV_NOPTS_VALUE ? 0.0 : double(pts) * av_q2d(stream->time_base) - streamStart(stream);
}

// What the decoder made of the stream's first packets. A damaged recording loses the odd packet;
// noise that happens to hold a frame header decodes a frame now and then among many refused.
// decode() and holdsAudio() judge the same packets by the same rule, so a file the import takes
// is one the transcriber reads.
struct PacketTally {
    static constexpr int judged = 2000;
    int taken = 0;
    int refused = 0;
    // Set only by holdsAudio(), once a decoded frame has at least one sample.
    bool sampled = false;

    [[nodiscard]] bool complete() const { return taken + refused >= judged; }
    // A tie counts as damaged: 5 taken and 5 refused fail. With no packets at all neither this nor
    // audio() is true, so decode() returns no samples without throwing and holdsAudio() says no.
    [[nodiscard]] bool damaged() const { return refused > 0 && refused >= taken; }
    [[nodiscard]] bool audio() const { return sampled && taken > refused; }
};

ForeignError damagedError() {
    return ffmpegError(AVERROR_INVALIDDATA, QStringLiteral("Most of the file's audio packets are damaged."));
}

// Hands over every frame the decoder gives; false when it refused the packet, whose samples are
// then lost. A null packet flushes the decoder. Only a machine out of memory stops the reading.
template <typename Take>
bool feed(AVCodecContext* codec, const AVPacket* packet, AVFrame* frame, Take&& take) {
    const auto fatal = [](int code) {
        if (code == AVERROR(ENOMEM))
            throw ffmpegError(code, QStringLiteral("The audio cannot be decoded: %1.").arg(describe(code)));
    };
    int code = avcodec_send_packet(codec, packet);
    fatal(code);
    bool taken = code >= 0 || code == AVERROR(EAGAIN) || code == AVERROR_EOF;
    // One packet may yield no frame, one or several. Draining until EAGAIN leaves the decoder
    // ready for the next packet; EOF ends the drain after a flush.
    while (true) {
        code = avcodec_receive_frame(codec, frame);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) break;
        fatal(code);
        if (code < 0) {
            // An error here marks the packet as refused even though it was accepted above; frames
            // already handed over stay with the taker.
            taken = false;
            break;
        }
        take(frame);
        // Releases the frame's buffers for reuse, so the taker must have finished with the data or
        // copied it.
        av_frame_unref(frame);
    }
    return taken;
}

// Reads the next packet, and feeds and counts it when it is the audio stream's; false at the end.
template <typename Take>
bool step(OpenStream& open, AVPacket* packet, AVFrame* frame, PacketTally& tally, Take&& take) {
    // A read error ends the loop just like the end of the file, so what was decoded before it is
    // kept.
    if (av_read_frame(open.format.get(), packet) < 0) return false;
    // Packets of other streams are passed over uncounted, and the caller simply goes on.
    if (packet->stream_index == open.index)
        ++(feed(open.codec.get(), packet, frame, take) ? tally.taken : tally.refused);
    av_packet_unref(packet);
    return true;
}

// The stream's own length, which ends the decoder's trailing padding (AAC's last frame); none
// when the container only guesses it.
std::optional<double> declaredDuration(const AVFormatContext* format, const AVStream* stream) {
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0 ||
        format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return std::nullopt;
    return double(stream->duration) * av_q2d(stream->time_base);
}

} // namespace

// Nothing when a seek landed after the start (a demuxer that seeks by guesswork).
static std::optional<std::vector<float>> decodeOnce(const QString& path, AudioDecoder::ChannelMix mix,
                                                    double start, std::optional<double> end, bool maySeek) {
    constexpr int sampleRate = AudioDecoder::sampleRate;
    OpenStream open = openAudio(path);
    const AVStream* stream = open.format->streams[open.index];
    // Without a seek the samples begin at the file's start, whatever the first frame says.
    const bool seeked = maySeek && seekBefore(open, start).has_value();
    std::optional<double> origin = seeked ? std::nullopt : std::optional<double>(0.0);
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    MonoSink sink(mix);
    const auto take = [&](const AVFrame* decoded) {
        // Fixed by the first frame after a seek; without one it is already 0, and frame timestamps
        // play no part.
        if (!origin) origin = std::max(0.0, frameTime(decoded, stream));
        sink.push(decoded);
    };
    PacketTally tally;
    bool judged = false;
    // Reading goes on until a second past the requested end, and the surplus is cut below. Without
    // an end, infinity never stops it.
    const double stopAt = end ? *end + 1.0 : INFINITY;
    while (step(open, packet.get(), frame.get(), tally, take)) {
        if (!judged && tally.complete()) {
            // The verdict falls once, at 2000 packets, so refusals later in a long recording no
            // longer abort it.
            judged = true;
            if (tally.damaged()) throw damagedError();
        }
        if (origin && *origin + double(sink.samples().size()) / sampleRate > stopAt) break;
    }
    // Judges a stream that ended, or a range that was complete, before 2000 packets were counted.
    if (!judged && tally.damaged()) throw damagedError();
    // The decoder is flushed before the sink, because its last frames still have to pass through
    // the resampler.
    feed(open.codec.get(), nullptr, frame.get(), take);
    sink.flush();

    std::vector<float>& samples = sink.samples();
    const double base = origin.value_or(0.0);
    // Half a sample, about 0.03 ms at 16 kHz, is allowed for rounding; a later base means the
    // beginning of the range is missing.
    if (seeked && base > start + 0.5 / sampleRate) return std::nullopt;
    // With start 10 and base 9.5, the first 0.5 * 16000 = 8000 samples are run-up and go. A start
    // beyond the data is clamped to its size and gives an empty result.
    const auto first = std::size_t(
        std::clamp(std::llround((std::max(0.0, start) - base) * sampleRate), 0LL, (long long)samples.size()));
    std::size_t last = samples.size();
    // The lower bound first keeps the range from turning negative when the stream or the requested
    // end lies before the start.
    if (const auto duration = declaredDuration(open.format.get(), stream))
        last = std::size_t(
            std::clamp(std::llround((*duration - base) * sampleRate), (long long)first, (long long)last));
    if (end)
        last = std::min(last, std::size_t(std::clamp(std::llround((*end - base) * sampleRate),
                                                     (long long)first, (long long)last)));
    // The tail goes first, since both indices count from the uncut beginning.
    samples.resize(last);
    samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(first));
    // samples is a reference into the sink, so without the move the whole buffer would be copied.
    return std::move(samples);
}

const QStringList& AudioDecoder::extensions() {
    static const QStringList list{QStringLiteral("aac"), QStringLiteral("aif"), QStringLiteral("aiff"),
                                  QStringLiteral("amr"), QStringLiteral("caf"), QStringLiteral("flac"),
                                  QStringLiteral("m4a"), QStringLiteral("mov"), QStringLiteral("mp3"),
                                  QStringLiteral("mp4"), QStringLiteral("ogg"), QStringLiteral("opus"),
                                  QStringLiteral("wav"), QStringLiteral("wma")};
    return list;
}

bool AudioDecoder::isAudioFile(const QString& path) {
    // Goes by the name alone, without opening the file. Only the part after the last dot counts:
    // "talk.part.MP3" gives "mp3", and the list must therefore stay in lower case.
    return extensions().contains(QFileInfo(path).suffix().toLower());
}

std::vector<float> AudioDecoder::decode(const QString& path, ChannelMix mix, double start,
                                        std::optional<double> end) {
    if (auto samples = decodeOnce(path, mix, start, end, true)) return std::move(*samples);
    // Dereferenced unchecked because decodeOnce() returns nothing only after a seek, and this run
    // does not seek.
    return std::move(*decodeOnce(path, mix, start, end, false));
}

bool AudioDecoder::holdsAudio(const QString& path) {
    try {
        OpenStream open = openAudio(path);
        std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
        PacketTally tally;
        const auto take = [&](const AVFrame* decoded) {
            tally.sampled = tally.sampled || decoded->nb_samples > 0;
        };
        // The body is empty because step() does the reading and counting; at most 2000 audio
        // packets are judged.
        while (!tally.complete() && step(open, packet.get(), frame.get(), tally, take)) {
        }
        // A short file may still have frames waiting in the decoder. The flush can set sampled but
        // changes neither count.
        if (!tally.complete()) feed(open.codec.get(), nullptr, frame.get(), take);
        return tally.audio();
    } catch (...) {
        // A file that cannot be opened, or has no decodable audio stream, ends here too.
        return false;
    }
}

} // namespace sorvel::whisper
