#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace sorvel::platform {

// libavfilter's atempo over interleaved float: plays audio faster or slower at the same pitch,
// within [0.5, 2.0]. What goes in comes out, stretched; finish() hands over what it still holds.
class TempoStretch {
public:
    static constexpr double slowest = 0.5;
    static constexpr double fastest = 2.0;

    // Throws ForeignError ("ffmpeg") when the filter cannot be set up.
    TempoStretch(int sampleRate, int channels, double tempo);
    ~TempoStretch();
    TempoStretch(const TempoStretch&) = delete;
    TempoStretch& operator=(const TempoStretch&) = delete;

    [[nodiscard]] double tempo() const { return m_tempo; }
    void push(const float* samples, int64_t frames);
    // No more input: what the filter holds comes out with the next pull.
    void finish();
    // Appends what the filter has made to `out`; returns the frames appended.
    int64_t pull(std::vector<float>& out);

private:
    struct Graph;
    std::unique_ptr<Graph> m_graph;
    int m_rate;
    int m_channels;
    double m_tempo;
    int64_t m_pushed = 0;
};

} // namespace sorvel::platform
