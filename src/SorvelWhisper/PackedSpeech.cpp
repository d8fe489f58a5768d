/*
 * Cuts long pauses out of a recording and maps times on the shortened samples back to the
 * recording. The detector's voiced frames become padded spans, which the constructor lays end to
 * end as stretches for the other methods to read. Since packed starts rise without gaps, a time is
 * found by binary search and the total length follows from the last stretch. Positions are kept as
 * whole samples and become seconds only through rate.
 */
#include "PackedSpeech.h"

#include <algorithm>
#include <cmath>

namespace sorvel::whisper {

// A sampleCount of zero yields no stretch at all, because the constructor drops empty spans.
PackedSpeech PackedSpeech::whole(std::size_t sampleCount) {
    return PackedSpeech(std::vector<std::pair<std::size_t, std::size_t>>{{0, sampleCount}});
}

// Spans {0, 16000} and {80000, 112000} get packed starts 0 and 16000, for a length of 48000.
PackedSpeech::PackedSpeech(const std::vector<std::pair<std::size_t, std::size_t>>& recordingSpans) {
    std::size_t packed = 0;
    for (const auto& [start, end] : recordingSpans) {
        if (end <= start) continue;
        m_stretches.push_back({start, packed, end - start});
        packed += end - start;
    }
}

PackedSpeech PackedSpeech::of(std::span<const float> samples, const EnergyVoiceActivityDetector& detector) {
    const std::size_t frame = detector.frameLength();
    const std::vector<bool> activity = detector.voiceActivity(samples);
    // Voiced stretches in samples, joined across the pauses too short to cut.
    std::vector<std::pair<std::size_t, std::size_t>> voiced;
    for (std::size_t f = 0; f < activity.size();) {
        if (!activity[f]) {
            ++f;
            continue;
        }
        std::size_t end = f;
        while (end < activity.size() && activity[end])
            ++end;
        const std::size_t from = f * frame;
        const std::size_t to = std::min(end * frame, samples.size());
        // With speech ending at 40000, a stretch from 60000 is joined to it (a pause of 20000),
        // while one from 80000 stays apart (40000), and padding then moves the two edges to 48000
        // and 72000.
        if (!voiced.empty() && from - voiced.back().second < shortestCut)
            voiced.back().second = to;
        else
            voiced.emplace_back(from, to);
        f = end;
    }
    // A cut pause is at least four margins long, so the padded stretches never meet.
    for (auto& [from, to] : voiced) {
        // Compared before subtracting, since an unsigned position below margin would wrap to a
        // huge value.
        from = from > margin ? from - margin : 0;
        to = std::min(to + margin, samples.size());
    }
    return PackedSpeech(voiced);
}

std::size_t PackedSpeech::length() const {
    return m_stretches.empty() ? 0 : m_stretches.back().packedStart + m_stretches.back().length;
}

bool PackedSpeech::cutsNothing(std::size_t sampleCount) const {
    return m_stretches.size() == 1 && m_stretches.front().recordingStart == 0 &&
           m_stretches.front().length == sampleCount;
}

std::vector<float> PackedSpeech::samples(std::span<const float> recording) const {
    std::vector<float> packed;
    packed.reserve(length());
    for (const Stretch& stretch : m_stretches) {
        // Both limits cover a recording shorter than the spans: going past the end of a span is
        // undefined, so fewer than length() samples may come back.
        const auto part = recording.subspan(std::min(stretch.recordingStart, recording.size()));
        const auto kept = part.first(std::min(stretch.length, part.size()));
        packed.insert(packed.end(), kept.begin(), kept.end());
    }
    return packed;
}

double PackedSpeech::packedStartOf(std::size_t stretch) const {
    return double(m_stretches[stretch].packedStart) / rate;
}

double PackedSpeech::packedEndOf(std::size_t stretch) const {
    return double(m_stretches[stretch].packedStart + m_stretches[stretch].length) / rate;
}

std::size_t PackedSpeech::stretchAt(double packedTime, Edge edge) const {
    // The negated test sends NaN to the first stretch too.
    if (m_stretches.empty() || !(packedTime > 0)) return 0;
    // The first stretch whose end lies past the time (a start) or at or past it (an end).
    const auto after = std::partition_point(m_stretches.begin(), m_stretches.end(), [&](const Stretch& s) {
        const double end = double(s.packedStart + s.length) / rate;
        // When two stretches join at 1.0 s, a start skips the one ending there and an end stays in
        // it.
        return edge == Edge::start ? end <= packedTime : end < packedTime;
    });
    return std::min(std::size_t(after - m_stretches.begin()), m_stretches.size() - 1);
}

double PackedSpeech::toRecording(double packedTime, std::size_t stretch) const {
    if (m_stretches.empty()) return 0;
    const Stretch& s = m_stretches[std::min(stretch, m_stretches.size() - 1)];
    const double into = std::isnan(packedTime) ? 0 : packedTime - double(s.packedStart) / rate;
    // With recordingStart 80000 and packedStart 16000, packed 1.5 s lies 8000 samples in, which
    // gives sample 88000, or 5.5 s.
    return (double(s.recordingStart) + std::clamp(into * rate, 0.0, double(s.length))) / rate;
}

double PackedSpeech::toRecording(double packedTime, Edge edge) const {
    return toRecording(packedTime, stretchAt(packedTime, edge));
}

std::size_t PackedSpeech::mostOf(double packedStart, double packedEnd) const {
    const std::size_t first = stretchAt(packedStart, Edge::start);
    // An empty range on a join finds its end one stretch before its start, so last is raised to
    // let the loop run at least once.
    const std::size_t last = std::max(stretchAt(packedEnd, Edge::end), first);
    std::size_t best = first;
    double bestOverlap = -1;
    for (std::size_t i = first; i <= last; ++i) {
        const double overlap = std::min(packedEnd, packedEndOf(i)) - std::max(packedStart, packedStartOf(i));
        if (overlap > bestOverlap) {
            best = i;
            bestOverlap = overlap;
        }
    }
    return best;
}

} // namespace sorvel::whisper
