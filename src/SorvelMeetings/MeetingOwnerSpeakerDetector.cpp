/*
 * Picks the user's label by comparing how loud each diarized speaker is on two tracks. Each file
 * is reduced to an envelope of window powers, the windows under a speaker's segments are averaged
 * on both, and the difference in decibels ranks the candidates. The segment times index both
 * envelopes, so the tracks must share one time origin. An unreadable track, no speakers or too
 * small a lead gives nothing rather than a guess.
 */
#include "MeetingOwnerSpeakerDetector.h"

#include "SorvelRecorder/AudioFileReader.h"

#include <algorithm>
#include <cmath>

namespace sorvel::meetings::MeetingOwnerSpeakerDetector {
namespace {

struct Candidate {
    QString speaker;
    // Microphone level minus system level in dB, positive when the speaker is louder on the
    // microphone.
    double margin = 0;
    double systemLevel = 0;
};

} // namespace

std::optional<std::vector<double>> envelope(const QString& path) {
    try {
        recorder::AudioFileReader reader(path);
        const recorder::AudioFormat format = reader.format();
        // Written as a negation so that a NaN rate is refused too.
        if (!(format.sampleRate > 0)) return std::nullopt;
        // At 48000 Hz a window is 960 frames; the lower bound of one frame keeps the buffer from
        // being empty at very low rates.
        const auto frames = int64_t(std::max(format.sampleRate * windowSeconds, 1.0));
        recorder::PcmBuffer buffer(format, frames);
        std::vector<double> values;
        // A read that leaves no frames in the buffer marks the end of the file.
        for (reader.read(buffer); buffer.frameLength() > 0; reader.read(buffer))
            values.push_back(meanSquare(buffer));
        if (values.empty()) return std::nullopt;
        return values;
    } catch (...) {
        // Unreadable, cut off or not audio: no envelope, and the caller goes on without one.
        return std::nullopt;
    }
}

double meanSquare(const recorder::PcmBuffer& buffer) {
    const int64_t frames = buffer.frameLength();
    const uint32_t channels = buffer.format().channels;
    if (frames == 0 || channels == 0) return 0;
    // The divisor below counts every channel once, whether the samples lie interleaved in one
    // plane or in a plane for each channel.
    const auto samplesPerPlane = size_t(frames) * buffer.samplesPerFrameInPlane();
    double sum = 0;
    for (uint32_t p = 0; p < buffer.planes(); ++p) {
        const float* samples = buffer.plane(p);
        for (size_t i = 0; i < samplesPerPlane; ++i)
            sum += double(samples[i]) * double(samples[i]);
    }
    return sum / (double(frames) * double(channels));
}

std::optional<double> meanLevel(const std::vector<double>& envelope,
                                const std::vector<std::pair<double, double>>& within) {
    // An empty envelope must leave here, since size() - 1 would wrap around below.
    if (envelope.empty()) return std::nullopt;
    const double lastWindow = double(envelope.size() - 1);
    double sum = 0;
    size_t count = 0;
    for (const auto& [start, end] : within) {
        if (!std::isfinite(start) || !std::isfinite(end) || !(start < end)) continue;
        // Window numbers stay doubles until they are known to lie inside the envelope.
        const double first = std::max(0.0, std::trunc(start / windowSeconds));
        // A span from 0.05 to 0.11 s gives 2.5 and 5.5, so windows 2 to 5 are covered, four in
        // all.
        const double last = std::min(lastWindow, std::trunc(end / windowSeconds));
        if (last < first) continue;
        for (auto index = size_t(first); index <= size_t(last); ++index)
            sum += envelope[index];
        // A window under two overlapping spans is summed and counted twice, so it weighs double in
        // the mean.
        count += size_t(last) - size_t(first) + 1;
    }
    if (count == 0) return std::nullopt;
    // The mean is taken over powers and only then turned into decibels, so loud windows dominate:
    // a mean of 0.0001 gives about -40 dB.
    return 10 * std::log10(sum / double(count) + levelFloor);
}

std::optional<QString> detect(const QString& microphoneTrack, const QString& systemTrack,
                              const std::vector<MeetingDiarizationSegment>& segments) {
    std::vector<QString> speakers;
    for (const auto& segment : segments)
        if (std::find(speakers.begin(), speakers.end(), segment.speaker) == speakers.end())
            speakers.push_back(segment.speaker);
    // Decided before a file is opened, because reading both tracks is the costly part.
    if (speakers.empty()) return std::nullopt;

    const auto microphone = envelope(microphoneTrack);
    if (!microphone) return std::nullopt;
    const auto system = envelope(systemTrack);
    if (!system) return std::nullopt;

    std::vector<Candidate> candidates;
    for (const auto& speaker : speakers) {
        std::vector<std::pair<double, double>> spans;
        for (const auto& segment : segments)
            if (segment.speaker == speaker) spans.emplace_back(segment.start, segment.end);
        const auto microphoneLevel = meanLevel(*microphone, spans);
        const auto systemLevel = meanLevel(*system, spans);
        // A speaker with no covered window on either track drops out, which can leave one
        // candidate of several and bring in the lone speaker rule.
        if (!microphoneLevel || !systemLevel) continue;
        candidates.push_back({speaker, *microphoneLevel - *systemLevel, *systemLevel});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.margin != b.margin) return a.margin > b.margin;
        return a.speaker < b.speaker;
    });

    if (candidates.empty()) return std::nullopt;
    if (candidates.size() == 1) {
        if (candidates.front().systemLevel < loneSpeakerSystemLevelBelow) return candidates.front().speaker;
        return std::nullopt;
    }
    // Margins of 12 and 3 differ by 9 and name the first speaker; 12 and 5 differ by 7 and name
    // nobody.
    if (candidates[0].margin - candidates[1].margin >= winningMargin) return candidates.front().speaker;
    return std::nullopt;
}

} // namespace sorvel::meetings::MeetingOwnerSpeakerDetector
