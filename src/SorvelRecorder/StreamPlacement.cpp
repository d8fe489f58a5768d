#include "StreamPlacement.h"

#include <algorithm>
#include <cmath>

namespace sorvel::recorder {
namespace {

// The pieces of its last 100 ms tell the same first frame within 5 ms: the latency has settled.
// (Pieces come in bursts of a few frames each: only a stretch of frames spans real time.)
constexpr double kAgreeing = 0.1;
constexpr double kAgreement = 0.005;
// Pieces whose agreeing stamps lie this far past where the count puts them follow a gap (a stream
// that was paused, or ran dry): its clock begins anew. A single piece that far past may only have
// waited for its reader, as a whole burst does when the loop was held up.
constexpr double kGap = 0.1;
// Held no longer than this; then placed by the earliest of the last stamps, as a late reader
// only ever makes stamps late. A monitor's latency settles in half a second.
constexpr double kLongestHold = 1.0;

} // namespace

StreamPlacement::StreamPlacement(double sampleRate, int channels, double origin, int64_t slipFrames)
    : m_rate(sampleRate)
    , m_channels(channels)
    , m_origin(origin)
    , m_slip(slipFrames)
    , m_clock(sampleRate) {}

void StreamPlacement::place(double raw, const float* samples, int64_t frames, const Take& take) {
    // A stamp far past the count follows a gap, or a reader that waited: the pieces are held
    // again until their stamps agree, which tells the two apart.
    if (m_settled && m_position && raw - (m_origin + double(*m_position) / m_rate) > kGap) m_settled = false;
    if (m_settled) return put(m_clock.stamp(raw, frames), samples, frames, take);
    m_held.push_back(
        {raw - double(m_heldFrames) / m_rate, std::vector<float>(samples, samples + frames * m_channels)});
    m_heldFrames += frames;
    const double held = double(m_heldFrames) / m_rate;
    if (held <= kAgreeing) return;
    const auto [low, high] = lastAnchors();
    if (high - low <= kAgreement || held >= kLongestHold) settle(low, take);
}

void StreamPlacement::release(const Take& take) {
    if (!m_held.empty()) settle(lastAnchors().first, take);
}

std::pair<double, double> StreamPlacement::lastAnchors() const {
    // The pieces that hold the last 100 ms of frames.
    auto first = m_held.end();
    int64_t frames = 0;
    while (first != m_held.begin() && double(frames) / m_rate < kAgreeing) {
        --first;
        frames += int64_t(first->samples.size()) / m_channels;
    }
    const auto [low, high] = std::minmax_element(
        first, m_held.end(), [](const Held& a, const Held& b) { return a.anchor < b.anchor; });
    return {low->anchor, high->anchor};
}

void StreamPlacement::settle(double anchor, const Take& take) {
    // Every held piece's stamp is the anchor. Past the count, the stream paused or ran dry
    // meanwhile: its clock begins anew; else the count goes on.
    if (m_position && anchor - (m_origin + double(*m_position) / m_rate) > kGap) m_clock.reset();
    m_settled = true;
    int64_t elapsed = 0;
    for (const Held& held : std::exchange(m_held, {})) {
        const auto frames = int64_t(held.samples.size()) / m_channels;
        put(m_clock.stamp(anchor + double(elapsed) / m_rate, frames), held.samples.data(), frames, take);
        elapsed += frames;
    }
    m_heldFrames = 0;
}

void StreamPlacement::put(double stamp, const float* samples, int64_t frames, const Take& take) {
    const auto expected = int64_t(std::llround((stamp - m_origin) * m_rate));
    if (!m_position || std::llabs(*m_position - expected) > m_slip) m_position = expected;
    const int64_t at = *m_position;
    *m_position += frames;
    take(at, samples, frames);
}

void StreamPlacement::reset() {
    m_clock.reset();
    m_position.reset();
    m_held.clear();
    m_heldFrames = 0;
    m_settled = false;
}

std::optional<double> StreamPlacement::holdsFrom() const {
    if (m_held.empty()) return std::nullopt;
    return std::min_element(m_held.begin(), m_held.end(),
                            [](const Held& a, const Held& b) { return a.anchor < b.anchor; })
        ->anchor;
}

} // namespace sorvel::recorder
