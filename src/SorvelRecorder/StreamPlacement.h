#pragma once

#include "StreamClock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace sorvel::recorder {

// Where the pieces of one recorded stream land on a frame line whose frame 0 is the origin: by
// the stream's own frame count from a steadied stamp (StreamClock), moved back onto the stamps
// once they leave the count by more than the slip (a clock that drifts, a stream that skipped),
// and anew after a gap (a stream paused or run dry delivers nothing meanwhile).
// A stream's first stamps can be far off: a PulseAudio monitor that starts while its sink still
// plays what it rendered ahead reports a latency that shrinks by a fifth of a second over its
// first pieces, while its frames come at the pace of real time. So the first pieces are held
// until the stamps of consecutive ones agree, and placed back from there.
class StreamPlacement {
public:
    // A piece at its place: the frame it lands on and its interleaved samples.
    using Take = std::function<void(int64_t at, const float* samples, int64_t frames)>;

    StreamPlacement(double sampleRate, int channels, double origin, int64_t slipFrames);

    // raw: the host-clock seconds of the piece's first frame, as the stream's latency tells.
    void place(double raw, const float* samples, int64_t frames, const Take& take);
    // Places what it holds by the stamps it has: the stream ends, or its frames are needed now.
    void release(const Take& take);
    // A new stream: nothing of the old one counts.
    void reset();

    // While it holds pieces: the stamp of the first, as early as any of them lands.
    [[nodiscard]] std::optional<double> holdsFrom() const;

private:
    struct Held {
        // The host-clock seconds of the stream's first held frame, as this piece's stamp tells.
        double anchor;
        std::vector<float> samples;
    };
    // The earliest and latest first-frame stamps of the last pieces held.
    [[nodiscard]] std::pair<double, double> lastAnchors() const;
    void settle(double anchor, const Take& take);
    void put(double stamp, const float* samples, int64_t frames, const Take& take);

    double m_rate;
    int m_channels;
    double m_origin;
    int64_t m_slip;
    StreamClock m_clock;
    std::optional<int64_t> m_position;
    std::vector<Held> m_held;
    int64_t m_heldFrames = 0;
    bool m_settled = false;
};

} // namespace sorvel::recorder
