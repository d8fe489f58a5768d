#include "AacFileEncoder.h"

#include "FfmpegError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::recorder {

struct AacFileEncoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = av_packet_alloc();
    SwrContext* resampler = nullptr;
    AudioFormat resamplerInput;
    Settings settings;
    std::vector<std::vector<float>> pending;
    int64_t pts = 0;
    // Fragmented files carry no edit list, so players would start with the encoder's priming:
    // that many input frames are left out instead, and decoded frame k is input frame k.
    int64_t skip = 0;
    bool headerWritten = false;
    bool finished = false;
    bool fragmented = false;
    // Packets written since the last fragment went out.
    int unflushed = 0;
    QByteArray path;
    // A fragmented file's bytes up to the end of its last fragment that reached the disk whole, and
    // whether a write since failed. A box cut short by a full disk makes FFmpeg refuse the whole
    // file, so a failed file is cut back to its whole fragments when it is closed.
    int64_t whole = 0;
    bool broken = false;

    // The result of a call that writes to the file; notes how much of it is whole.
    void wrote(int result, const char* what) {
        if (result >= 0 && format->pb->error < 0) result = format->pb->error;
        // FFmpeg takes a short write for a whole one, so only the size on disk tells.
        if (result >= 0 && fragmented && !noteWhole()) result = AVERROR(EIO);
        if (result < 0) {
            broken = true;
            throwFfmpegError(result, what);
        }
    }
    // False when the file holds less than FFmpeg wrote to it.
    bool noteWhole() {
        AVIOContext* pb = format->pb;
        if (pb->buf_ptr != pb->buffer || avio_tell(pb) == whole) return true;
        struct stat file {};
        if (::stat(path.constData(), &file) != 0) return true;
        if (file.st_size != avio_tell(pb)) return false;
        whole = file.st_size;
        return true;
    }

    ~State() {
        if (format && headerWritten && !finished && !broken) {
            broken = av_write_trailer(format) < 0;
            if (fragmented && !broken) {
                avio_flush(format->pb);
                broken = format->pb->error < 0 || !noteWhole();
            }
        }
        if (format && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
        if (fragmented && broken && whole > 0) ::truncate(path.constData(), whole);
        avformat_free_context(format);
        avcodec_free_context(&codec);
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
    }
};

AacFileEncoder::AacFileEncoder(const QString& path, bool fragmented)
    : AacFileEncoder(path, fragmented, Settings{}) {}

AacFileEncoder::AacFileEncoder(const QString& path, bool fragmented, Settings settings)
    : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.settings = settings;
    s.pending.resize(size_t(std::clamp(settings.channels, 1, 2)));
    s.settings.channels = int(s.pending.size());
    const int outRate = s.settings.sampleRate;
    const int outChannels = s.settings.channels;
    av_log_set_level(AV_LOG_ERROR);
    const QByteArray file = path.toUtf8();
    checkFfmpeg(avformat_alloc_output_context2(&s.format, nullptr, "ipod", file.constData()), "output");
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder) throwFfmpegError(AVERROR_ENCODER_NOT_FOUND, "aac encoder");
    s.codec = avcodec_alloc_context3(encoder);
    s.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    s.codec->sample_rate = outRate;
    s.codec->bit_rate = settings.bitRate;
    av_channel_layout_default(&s.codec->ch_layout, outChannels);
    s.codec->time_base = AVRational{1, outRate};
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The default two-loop search costs several times more CPU than the fast coder for hardly
    // better speech: a recording encodes live and again when it is mixed.
    AVDictionary* coderOptions = nullptr;
    av_dict_set(&coderOptions, "aac_coder", "fast", 0);
    const int opened = avcodec_open2(s.codec, encoder, &coderOptions);
    av_dict_free(&coderOptions);
    checkFfmpeg(opened, "aac encoder");
    if (fragmented) s.skip = s.codec->initial_padding;
    s.fragmented = fragmented;
    s.stream = avformat_new_stream(s.format, nullptr);
    if (!s.stream) throwFfmpegError(AVERROR(ENOMEM), "stream");
    s.stream->time_base = AVRational{1, outRate};
    checkFfmpeg(avcodec_parameters_from_context(s.stream->codecpar, s.codec), "parameters");
    checkFfmpeg(avio_open(&s.format->pb, file.constData(), AVIO_FLAG_WRITE), "open");
    s.path = file;
    AVDictionary* options = nullptr;
    if (fragmented) {
        // Fragments of a tenth of a second (about five AAC frames), each flushed to the file as soon
        // as it is complete: a killed recording loses at most that much of what reached the writer.
        av_dict_set(&options, "movflags", "+empty_moov+default_base_moof+frag_discont", 0);
        av_dict_set(&options, "frag_duration", "100000", 0);
        av_dict_set(&options, "flush_packets", "1", 0);
    }
    const int header = avformat_write_header(s.format, &options);
    av_dict_free(&options);
    checkFfmpeg(header, "header");
    s.headerWritten = true;
    if (fragmented) {
        avio_flush(s.format->pb);
        s.wrote(0, "header");
    }
    s.frame = av_frame_alloc();
    s.frame->format = AV_SAMPLE_FMT_FLTP;
    s.frame->nb_samples = s.codec->frame_size;
    s.frame->sample_rate = outRate;
    checkFfmpeg(av_channel_layout_copy(&s.frame->ch_layout, &s.codec->ch_layout), "layout");
    checkFfmpeg(av_frame_get_buffer(s.frame, 0), "frame");
}

AacFileEncoder::~AacFileEncoder() = default;

void AacFileEncoder::write(const PcmBuffer& buffer) {
    State& s = *m_state;
    const int outRate = s.settings.sampleRate;
    const int outChannels = s.settings.channels;
    const AudioFormat& format = buffer.format();
    const int64_t frames = buffer.frameLength();
    if (frames == 0) return;
    if (format.sampleRate == outRate && !format.interleaved && int(format.channels) == outChannels) {
        const float* planes[2] = {buffer.plane(0), outChannels == 2 ? buffer.plane(1) : nullptr};
        return push(planes, frames);
    }
    if (format.sampleRate == outRate && !format.interleaved && format.channels == 1) {
        const float* planes[2] = {buffer.plane(0), buffer.plane(0)};
        return push(planes, frames);
    }
    if (!s.resampler || !(s.resamplerInput == format)) {
        swr_free(&s.resampler);
        AVChannelLayout in;
        AVChannelLayout out;
        av_channel_layout_default(&in, int(format.channels));
        av_channel_layout_default(&out, outChannels);
        checkFfmpeg(swr_alloc_set_opts2(&s.resampler, &out, AV_SAMPLE_FMT_FLTP, outRate, &in,
                                  format.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP,
                                  int(format.sampleRate), 0, nullptr),
              "resampler");
        checkFfmpeg(swr_init(s.resampler), "resampler");
        s.resamplerInput = format;
    }
    const int room = swr_get_out_samples(s.resampler, int(frames));
    std::vector<float> left(size_t(std::max(room, 1)));
    std::vector<float> right(size_t(std::max(room, 1)));
    uint8_t* out[2] = {reinterpret_cast<uint8_t*>(left.data()), reinterpret_cast<uint8_t*>(right.data())};
    std::vector<const uint8_t*> in;
    for (uint32_t p = 0; p < buffer.planes(); ++p)
        in.push_back(reinterpret_cast<const uint8_t*>(buffer.plane(p)));
    const int converted = swr_convert(s.resampler, out, room, in.data(), int(frames));
    checkFfmpeg(converted, "resample");
    const float* planes[2] = {left.data(), right.data()};
    push(planes, converted);
}

void AacFileEncoder::writeSilence(int64_t frames) {
    const std::vector<float> zeros(4096, 0.0f);
    const float* planes[2] = {zeros.data(), zeros.data()};
    while (frames > 0) {
        const int64_t piece = std::min<int64_t>(frames, 4096);
        push(planes, piece);
        frames -= piece;
    }
}

void AacFileEncoder::push(const float* const* planes, int64_t frames) {
    State& s = *m_state;
    m_frames += frames;
    const int64_t skipped = std::min(frames, s.skip);
    s.skip -= skipped;
    for (size_t c = 0; c < s.pending.size(); ++c)
        s.pending[c].insert(s.pending[c].end(), planes[c] + skipped, planes[c] + frames);
    encode(false);
}

void AacFileEncoder::encode(bool flush) {
    State& s = *m_state;
    const auto frameSize = size_t(s.codec->frame_size);
    while (s.pending[0].size() >= frameSize || (flush && !s.pending[0].empty())) {
        const size_t count = std::min(frameSize, s.pending[0].size());
        checkFfmpeg(av_frame_make_writable(s.frame), "frame");
        s.frame->nb_samples = int(count);
        for (size_t c = 0; c < s.pending.size(); ++c) {
            std::copy_n(s.pending[c].begin(), count, reinterpret_cast<float*>(s.frame->data[c]));
            s.pending[c].erase(s.pending[c].begin(), s.pending[c].begin() + ptrdiff_t(count));
        }
        s.frame->pts = s.pts;
        s.pts += int64_t(count);
        checkFfmpeg(avcodec_send_frame(s.codec, s.frame), "encode");
        while (avcodec_receive_packet(s.codec, s.packet) == 0) {
            av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
            s.packet->stream_index = s.stream->index;
            s.wrote(av_interleaved_write_frame(s.format, s.packet), "write");
            ++s.unflushed;
        }
    }
}

void AacFileEncoder::flushFragment() {
    State& s = *m_state;
    if (!s.fragmented || s.finished || s.unflushed == 0) return;
    // A null packet makes the muxer write out its fragment; flush_packets then flushes the file.
    s.wrote(av_write_frame(s.format, nullptr), "fragment");
    s.unflushed = 0;
}

void AacFileEncoder::finish() {
    State& s = *m_state;
    if (s.finished) return;
    s.finished = true;
    encode(false);
    // Decoders give whole frames: the last partial one is dropped or filled out, whichever is
    // nearer, so the file's length stays within half a frame of what was written.
    const size_t frameSize = size_t(s.codec->frame_size);
    if (s.pending[0].size() * 2 < frameSize) {
        for (auto& plane : s.pending)
            plane.clear();
    } else {
        for (auto& plane : s.pending)
            plane.resize(frameSize, 0.0f);
    }
    encode(true);
    checkFfmpeg(avcodec_send_frame(s.codec, nullptr), "flush");
    while (true) {
        const int received = avcodec_receive_packet(s.codec, s.packet);
        if (received == AVERROR_EOF || received == AVERROR(EAGAIN)) break;
        checkFfmpeg(received, "flush");
        av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
        s.packet->stream_index = s.stream->index;
        s.wrote(av_interleaved_write_frame(s.format, s.packet), "write");
    }
    s.wrote(av_write_trailer(s.format), "trailer");
    if (s.fragmented) {
        avio_flush(s.format->pb);
        s.wrote(0, "trailer");
    }
}

} // namespace sorvel::recorder
