#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace sorvel::recorder {

// Steadies the host-clock stamps of one stream's buffers. A raw stamp (now minus the stream's
// latency) is late whenever the buffer waited for its reader or the latency estimate lagged,
// so each buffer is stamped from the stream's own frame count, anchored at the earliest-looking
// raw stamp of the last few seconds. A window rather than the earliest ever: a device clock
// that runs slow is followed, and a stray early estimate is forgotten.
class StreamClock {
public:
    explicit StreamClock(double sampleRate, double window = 2.0);

    // The stamp of the stream's next buffer, `frames` long, whose raw stamp is `raw`.
    double stamp(double raw, int64_t frames);
    // A new stream: nothing of the old one counts.
    void reset();

private:
    struct Sample {
        int64_t frame;
        double anchor;
    };

    double m_rate;
    int64_t m_window;
    int64_t m_frames = 0;
    // Candidates for the host time of frame 0, rising from front to back.
    std::deque<Sample> m_candidates;
};

} // namespace sorvel::recorder
