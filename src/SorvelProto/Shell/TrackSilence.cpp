/*
 * Judges whether a recorded file is silent by sampling it, and picks a display name for a file.
 * isSilent() opens one SilenceDecoding, turns the file's duration into a frame count and asks
 * peak() for the loudest sample of up to three short windows. peak() seeks, decodes and converts
 * on the same codec and converter for each window, so open() must have succeeded first. A file
 * that can't be opened, measured or read is answered as not silent. The naming part doesn't decode
 * anything and works from the path alone.
 */
#include "TrackSilence.h"

#include "SorvelRecorder/AudioFileDuration.h"
#include "Titles/AutoTitle.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <optional>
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
    // The struct owns these from here to the destructor. The first three stay null until open()
    // reaches them.
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* converter = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1;
    int rate = 0;
    int channels = 0;

    // Each of these calls accepts a pointer that is still null, so an open() that stopped halfway
    // is released the same way as a complete one.
    ~SilenceDecoding() {
        swr_free(&converter);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    bool open(const QString& path) {
        // This level is global to libavutil, so it holds for the whole process and not just for
        // this file.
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
        // An unspecified order carries only a channel count, and the converter needs a real
        // layout. FFmpeg's default for that count is taken, for example stereo for 2.
        if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, channels);
        else if (av_channel_layout_copy(&layout, &codec->ch_layout) < 0)
            return false;
        // The same rate and channels: only the sample format changes, every sample stays.
        const int made = swr_alloc_set_opts2(&converter, &layout, AV_SAMPLE_FMT_FLTP, rate, &layout,
                                             codec->sample_fmt, rate, 0, nullptr);
        // The converter keeps its own copy of the layout, so the local one is released before the
        // result is looked at, on success and failure alike.
        av_channel_layout_uninit(&layout);
        return made >= 0 && swr_init(converter) >= 0;
    }

    // Where the frame's first sample lies, in frames from the start of the stream.
    std::optional<int64_t> position() const {
        // Start time is subtracted so that the first sample counts as 0. With a time base of
        // 1/1000, a start time of 500 and a rate of 48000, a timestamp of 1500 becomes 1000 and
        // then frame 48000.
        const AVStream* audio = format->streams[stream];
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) return std::nullopt;
        if (audio->start_time != AV_NOPTS_VALUE) pts -= audio->start_time;
        return av_rescale_q(pts, audio->time_base, AVRational{1, rate});
    }

    // The largest absolute sample of frames [start, start + count) over every channel; none when
    // no sample of the window was decoded. Throws nothing; a failed read is reported as failed.
    bool peak(int64_t start, int64_t count, std::optional<float>& peak) {
        // This is the inverse of position(): frame 48000 in the same example becomes 1000, plus
        // 500, so 1500. Seeking backward lands at or before the target, and the surplus frames are
        // trimmed below.
        if (start > 0) {
            const AVStream* audio = format->streams[stream];
            int64_t target = av_rescale_q(start, AVRational{1, rate}, audio->time_base);
            if (audio->start_time != AV_NOPTS_VALUE) target += audio->start_time;
            if (av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
        } else if (av_seek_frame(format, stream, format->streams[stream]->start_time == AV_NOPTS_VALUE
                                                     ? 0
                                                     : format->streams[stream]->start_time,
                                 AVSEEK_FLAG_BACKWARD) < 0) {
            return false;
        }
        // Drops what the decoder still holds from the previous window and ends a draining state,
        // in which it would refuse new packets.
        avcodec_flush_buffers(codec);
        const int64_t end = start + count;
        std::optional<int64_t> next;
        bool drained = false;
        std::vector<std::vector<float>> planes(static_cast<size_t>(channels));
        while (true) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                // A frame without a timestamp is placed right after the previous one, or at the
                // window's start when it is the first.
                const int64_t at = position().value_or(next.value_or(start));
                next = at + frame->nb_samples;
                if (at >= end) {
                    av_frame_unref(frame);
                    return true;
                }
                // Planar float output needs one buffer per channel, each as long as this frame.
                std::vector<uint8_t*> out;
                for (auto& plane : planes) {
                    plane.assign(size_t(frame->nb_samples), 0.0f);
                    out.push_back(reinterpret_cast<uint8_t*>(plane.data()));
                }
                const int converted = swr_convert(converter, out.data(), frame->nb_samples,
                                                  const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                av_frame_unref(frame);
                if (converted < 0) return false;
                // Cuts the frame to the window. For a window of 96000 to 192000, a 1024-sample
                // frame at 95500 gives 500 to 1024, and one at 191500 gives 0 to 500. A frame that
                // ends before the window gives an empty range.
                const int64_t from = std::max<int64_t>(start - at, 0);
                const int64_t to = std::min<int64_t>(end - at, converted);
                for (const auto& plane : planes)
                    for (int64_t i = from; i < to; ++i)
                        peak = std::max(peak.value_or(0.0f), std::fabs(plane[size_t(i)]));
                if (at + converted >= end) return true;
                continue;
            }
            if (received == AVERROR_EOF) return true;
            if (received != AVERROR(EAGAIN)) return false;
            if (drained) return true;
            const int read = av_read_frame(format, packet);
            if (read == AVERROR_EOF) {
                // A null packet starts draining: the decoder hands out its delayed frames and then
                // reports end of file, which ends the loop.
                drained = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (read < 0) return false;
            if (packet->stream_index == stream) {
                const int sent = avcodec_send_packet(codec, packet);
                // A packet with broken data is skipped and decoding goes on; other errors fail the
                // whole window.
                if (sent < 0 && sent != AVERROR_INVALIDDATA) {
                    av_packet_unref(packet);
                    return false;
                }
            }
            av_packet_unref(packet);
        }
    }
};

} // namespace

bool TrackSilence::isSilent(const QString& file) {
    SilenceDecoding decoding;
    if (!decoding.open(file)) return false;
    const std::optional<double> seconds = recorder::AudioFileDuration::seconds(file);
    if (!seconds || !std::isfinite(*seconds)) return false;
    // Ten seconds at 48000 give 480000 frames, a window of 96000 and probes at 0, 192000 and
    // 384000. A file shorter than two seconds has a window as long as itself, so all three probes
    // start at 0.
    const auto length = int64_t(std::llround(*seconds * decoding.rate));
    if (length < 1) return false;
    const int64_t window = std::min(int64_t(2) * decoding.rate, length);
    const int64_t probes[] = {0, std::max<int64_t>(length / 2 - window / 2, 0), std::max<int64_t>(length - window, 0)};
    for (const int64_t start : probes) {
        std::optional<float> peak;
        if (!decoding.peak(start, window, peak)) return false;
        // One window above the threshold settles the answer, and the later ones are not decoded.
        if (peak && *peak > threshold) return false;
    }
    return true;
}

QString RecordName::forFile(const QString& file) {
    const QFileInfo info(file);
    const QString base = info.completeBaseName();
    static const QStringList tracks{QStringLiteral("mixed-whisper"), QStringLiteral("microphone"),
                                    QStringLiteral("system"), QStringLiteral("mixed")};
    // A track name is replaced only when session.json lies beside the file; elsewhere a file
    // called "mixed" keeps its own name.
    if (!tracks.contains(base) || !info.dir().exists(QStringLiteral("session.json"))) return base;
    // Birth time through statx; many file systems keep none.
    const QDateTime born = info.birthTime();
    // Without a birth time the title carries the moment of the call, so a later call can give
    // another name.
    return AutoTitle::withDate(QStringLiteral("Запись"), born.isValid() ? born : QDateTime::currentDateTime());
}

} // namespace sorvel::proto
