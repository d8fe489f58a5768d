#include "TrackSilence.h"

#include "SorvelRecorder/RecordingFileRegistry.h"
#include "Titles/AutoTitle.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace sorvel::proto {

namespace {

// One file's first audio stream, decoded to float samples at its own rate and channels.
struct SilenceDecoding {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* converter = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1;
    int rate = 0;
    int channels = 0;

    ~SilenceDecoding() {
        swr_free(&converter);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    bool open(const QString& path) {
        av_log_set_level(AV_LOG_ERROR);
        if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0) return false;
        if (avformat_find_stream_info(format, nullptr) < 0) return false;
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder) return false;
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0) return false;
        if (avcodec_open2(codec, decoder, nullptr) < 0) return false;
        rate = codec->sample_rate;
        channels = codec->ch_layout.nb_channels;
        if (rate <= 0 || channels <= 0) return false;
        AVChannelLayout layout{};
        if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, channels);
        else if (av_channel_layout_copy(&layout, &codec->ch_layout) < 0)
            return false;
        // The same rate and channels: only the sample format changes, every sample stays.
        const int made = swr_alloc_set_opts2(&converter, &layout, AV_SAMPLE_FMT_FLTP, rate, &layout,
                                             codec->sample_fmt, rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        return made >= 0 && swr_init(converter) >= 0;
    }

    enum class Level { sound, quiet, nothing, failed };

    // One pass over the whole stream, a frame at a time, stopping at the first sample above the
    // threshold: a track with sound ends within its first loud frame, a silent one is read once.
    Level scan() {
        bool any = false;
        bool drained = false;
        std::vector<std::vector<float>> planes(static_cast<size_t>(channels));
        std::vector<uint8_t*> out(planes.size());
        while (true) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                for (size_t c = 0; c < planes.size(); ++c) {
                    planes[c].resize(size_t(frame->nb_samples));
                    out[c] = reinterpret_cast<uint8_t*>(planes[c].data());
                }
                const int converted = swr_convert(converter, out.data(), frame->nb_samples,
                                                  const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                av_frame_unref(frame);
                if (converted < 0) return Level::failed;
                any = any || converted > 0;
                for (const auto& plane : planes)
                    for (int i = 0; i < converted; ++i)
                        if (std::fabs(plane[size_t(i)]) > TrackSilence::threshold) return Level::sound;
                continue;
            }
            if (received == AVERROR_EOF) break;
            if (received != AVERROR(EAGAIN)) return Level::failed;
            if (drained) break;
            const int read = av_read_frame(format, packet);
            if (read == AVERROR_EOF) {
                drained = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (read < 0) return Level::failed;
            if (packet->stream_index == stream) {
                const int sent = avcodec_send_packet(codec, packet);
                if (sent < 0 && sent != AVERROR_INVALIDDATA) {
                    av_packet_unref(packet);
                    return Level::failed;
                }
            }
            av_packet_unref(packet);
        }
        return any ? Level::quiet : Level::nothing;
    }
};

} // namespace

bool TrackSilence::isSilent(const QString& file) {
    SilenceDecoding decoding;
    if (!decoding.open(file)) return false;
    return decoding.scan() == SilenceDecoding::Level::quiet;
}

QString RecordName::forFile(const QString& file) {
    const QFileInfo info(file);
    const QString base = info.completeBaseName();
    static const QStringList tracks{QStringLiteral("mixed-whisper"), QStringLiteral("microphone"),
                                    QStringLiteral("system"), QStringLiteral("mixed")};
    if (!tracks.contains(base) || !info.dir().exists(QStringLiteral("session.json"))) return base;
    // The call's own start; else the birth time through statx, which many file systems keep not.
    const std::optional<QDateTime> began = recorder::RecordingFileRegistry::sessionStartOfTrack(file);
    const QDateTime born = began ? began->toLocalTime() : info.birthTime();
    return AutoTitle::withDate(QStringLiteral("Запись"), born.isValid() ? born : QDateTime::currentDateTime());
}

} // namespace sorvel::proto
