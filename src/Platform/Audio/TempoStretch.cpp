/*
 * Feeds interleaved float audio through a libavfilter chain of buffer source, tempo filter and
 * buffer sink. The constructor builds and configures the chain, push() puts samples in at the
 * source, and pull() drains what has reached the sink. finish() marks the end of input, after
 * which one more pull() collects the tail. The running count of pushed frames serves as the
 * timestamp of the next input frame.
 */
#include "TempoStretch.h"

#include "FfmpegError.h"

#include <QString>
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace sorvel::platform {

struct TempoStretch::Graph {
    AVFilterGraph* graph = avfilter_graph_alloc();
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    AVFrame* frame = av_frame_alloc();

    // The graph owns its filter contexts, so source and sink are not freed separately. If the
    // constructor throws half way, m_graph is already built and this still runs.
    ~Graph() {
        av_frame_free(&frame);
        avfilter_graph_free(&graph);
    }
};

// The tempo is clamped before it reaches the filter: a request of 3.0 becomes 2.0, and tempo()
// reports 2.0.
TempoStretch::TempoStretch(int sampleRate, int channels, double tempo)
    : m_graph(std::make_unique<Graph>())
    , m_rate(sampleRate)
    , m_channels(channels)
    , m_tempo(std::clamp(tempo, slowest, fastest)) {
    Graph& g = *m_graph;
    if (!g.graph || !g.frame) throwFfmpegError(AVERROR(ENOMEM), QStringLiteral("tempo"));
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    char layoutName[64] = {};
    av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
    av_channel_layout_uninit(&layout);
    // The time base is one sample period, so timestamps count frames. "%1" occurs twice and the
    // first arg() fills both places with the rate.
    const QByteArray sourceArguments =
        QStringLiteral("sample_rate=%1:sample_fmt=flt:channel_layout=%2:time_base=1/%1")
            .arg(sampleRate)
            .arg(QString::fromLatin1(layoutName))
            .toLatin1();
    checkFfmpeg(avfilter_graph_create_filter(&g.source, avfilter_get_by_name("abuffer"), "in",
                                             sourceArguments.constData(), nullptr, g.graph),
                "tempo source");
    AVFilterContext* stretch = nullptr;
    const QByteArray tempoArgument = QByteArray::number(m_tempo, 'f', 6);
    checkFfmpeg(avfilter_graph_create_filter(&stretch, avfilter_get_by_name("atempo"), "tempo",
                                             tempoArgument.constData(), nullptr, g.graph),
                "tempo filter");
    checkFfmpeg(avfilter_graph_create_filter(&g.sink, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                             nullptr, g.graph),
                "tempo sink");
    // Pinning the sink to packed float lets pull() read data[0] as one interleaved run.
    const AVSampleFormat formats[] = {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_NONE};
    checkFfmpeg(
        av_opt_set_int_list(g.sink, "sample_fmts", formats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN),
        "tempo format");
    checkFfmpeg(avfilter_link(g.source, 0, stretch, 0), "tempo link");
    checkFfmpeg(avfilter_link(stretch, 0, g.sink, 0), "tempo link");
    checkFfmpeg(avfilter_graph_config(g.graph, nullptr), "tempo graph");
}

// Defined here because unique_ptr needs the complete Graph to delete it.
TempoStretch::~TempoStretch() = default;

void TempoStretch::push(const float* samples, int64_t frames) {
    if (frames <= 0) return;
    Graph& g = *m_graph;
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_FLT;
    frame->sample_rate = m_rate;
    av_channel_layout_default(&frame->ch_layout, m_channels);
    frame->nb_samples = int(frames);
    // After a push of 1024 frames the next one starts at 1024. A failed push throws before
    // m_pushed moves.
    frame->pts = m_pushed;
    int code = av_frame_get_buffer(frame, 0);
    if (code >= 0) {
        std::memcpy(frame->data[0], samples, size_t(frames) * size_t(m_channels) * sizeof(float));
        code = av_buffersrc_add_frame_flags(g.source, frame, 0);
    }
    av_frame_free(&frame);
    checkFfmpeg(code, "tempo input");
    m_pushed += frames;
}

// A null frame signals end of stream to the source; push() must not follow it.
void TempoStretch::finish() {
    checkFfmpeg(av_buffersrc_add_frame_flags(m_graph->source, nullptr, 0), "tempo end");
}

int64_t TempoStretch::pull(std::vector<float>& out) {
    Graph& g = *m_graph;
    int64_t made = 0;
    while (true) {
        const int code = av_buffersink_get_frame(g.sink, g.frame);
        // EAGAIN means the filter wants more input, EOF that it is drained after finish(); both
        // end the pull normally.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return made;
        checkFfmpeg(code, "tempo output");
        const auto* first = reinterpret_cast<const float*>(g.frame->data[0]);
        // nb_samples counts per channel: 512 stereo frames append 1024 floats.
        out.insert(out.end(), first, first + ptrdiff_t(g.frame->nb_samples) * m_channels);
        made += g.frame->nb_samples;
        av_frame_unref(g.frame);
    }
}

} // namespace sorvel::platform
