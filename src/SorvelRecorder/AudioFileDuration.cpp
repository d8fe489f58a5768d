/*
 * Finds a file's audio length by trying the cheapest answer first. The length stated for the best
 * audio stream wins, then the container's own, and only when neither is positive is the file read
 * through packet by packet. A failure to open, to probe or to find an audio stream gives nullopt.
 */
#include "AudioFileDuration.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>

namespace sorvel::recorder::AudioFileDuration {
namespace {

// Closes the demuxer on each early return; closing a still null context does nothing.
struct Input {
    AVFormatContext* format = nullptr;
    ~Input() { avformat_close_input(&format); }
};

std::optional<double> walkPackets(AVFormatContext* format, int stream) {
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(),
                                                          [](AVPacket* p) { av_packet_free(&p); });
    const AVRational base = format->streams[stream]->time_base;
    int64_t first = AV_NOPTS_VALUE;
    int64_t end = AV_NOPTS_VALUE;
    // Any read error ends the walk like the end of the file, so a cut-off file still gets the
    // length of what was readable.
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == stream && packet->pts != AV_NOPTS_VALUE) {
            if (first == AV_NOPTS_VALUE || packet->pts < first) first = packet->pts;
            // The end is the latest pts plus duration, not the last packet seen. In a 1/48000 time
            // base, a first pts of 0 and a last packet at 47104 lasting 1024 give 48128 / 48000,
            // about 1.003 s.
            const int64_t last = packet->pts + packet->duration;
            if (end == AV_NOPTS_VALUE || last > end) end = last;
        }
        av_packet_unref(packet.get());
    }
    if (first == AV_NOPTS_VALUE) return std::nullopt;
    return double(end - first) * av_q2d(base);
}

} // namespace

std::optional<double> seconds(const QString& path) {
    av_log_set_level(AV_LOG_ERROR);
    Input input;
    if (avformat_open_input(&input.format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    if (avformat_find_stream_info(input.format, nullptr) < 0) return std::nullopt;
    const int stream = av_find_best_stream(input.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0) return std::nullopt;
    const AVStream* audio = input.format->streams[stream];
    if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0)
        return double(audio->duration) * av_q2d(audio->time_base);
    // The container counts in AV_TIME_BASE units, not in the stream's time base.
    if (input.format->duration != AV_NOPTS_VALUE && input.format->duration > 0)
        return double(input.format->duration) / AV_TIME_BASE;
    return walkPackets(input.format, stream);
}

} // namespace sorvel::recorder::AudioFileDuration
