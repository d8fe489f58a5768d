/*
 * Turns a diarizer's numbered spans into fewer speakers by joining numbers whose voices are close.
 * merge drives the work: centroids calls embed for pieces of each speaker and averages them,
 * distance finds the closest pair, and weightedMean gives that pair one centroid before the next
 * search. joinedAcrossShortGaps then closes the gaps left within each final number. distance
 * relies on vectors of unit length, which is why each mean goes through unit. No state is kept
 * between calls.
 */
#include "SpeakerCentroids.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace sorvel::whisper::SpeakerCentroids {
namespace {

struct Speaker {
    // Empty when no piece gave a vector; the pair search then passes this speaker over, so it is
    // never joined to another.
    std::optional<std::vector<float>> centroid;
    // The length of all its spans, even those too short or too many to be embedded; it is the
    // weight in the joined mean.
    double seconds = 0;
    // The old numbers joined into this one.
    std::vector<int> members;
};

// {3, 4} has length 5 and becomes {0.6, 0.8}. A sum of zeros stays zeros instead of being divided
// by 0.
std::vector<float> unit(std::vector<double> sum) {
    double squares = 0;
    for (double value : sum)
        squares += value * value;
    const double length = std::sqrt(squares);
    std::vector<float> out(sum.size());
    for (std::size_t i = 0; i < sum.size(); ++i)
        out[i] = length > 0 ? float(sum[i] / length) : 0.0f;
    return out;
}

std::vector<float> weightedMean(const std::vector<float>& a, double aWeight, const std::vector<float>& b,
                                double bWeight) {
    std::vector<double> sum(a.size());
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum[i] = aWeight * double(a[i]) + bWeight * double(b[i]);
    return unit(std::move(sum));
}

// The highest number plus one, not the count of distinct numbers: speakers 0 and 3 give 4, no
// segments give 0.
int speakerCount(const std::vector<SpeakerDiarizerSegment>& segments) {
    int count = 0;
    for (const auto& segment : segments)
        count = std::max(count, segment.speaker + 1);
    return count;
}

std::vector<SpeakerDiarizerSegment> joinedAcrossShortGaps(std::vector<SpeakerDiarizerSegment> segments,
                                                          double closeGap) {
    // Ordered by speaker first, so that one speaker's spans are neighbours even where another
    // voice lies between them in time.
    std::sort(segments.begin(), segments.end(), [](const auto& a, const auto& b) {
        return a.speaker != b.speaker ? a.speaker < b.speaker : a.start < b.start;
    });
    std::vector<SpeakerDiarizerSegment> joined;
    for (const auto& segment : segments) {
        if (!joined.empty() && joined.back().speaker == segment.speaker &&
            segment.start - joined.back().end < closeGap) {
            // A span can lie inside the one before it: 0–10 followed by 2–4 must still end at 10.
            joined.back().end = std::max(joined.back().end, segment.end);
            continue;
        }
        joined.push_back(segment);
    }
    std::stable_sort(joined.begin(), joined.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return joined;
}

} // namespace

double distance(const std::vector<float>& a, const std::vector<float>& b) {
    double dot = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        dot += double(a[i]) * double(b[i]);
    return 1 - dot;
}

std::vector<std::optional<std::vector<float>>> centroids(const std::vector<SpeakerDiarizerSegment>& segments,
                                                         const Embed& embed) {
    std::vector<std::vector<const SpeakerDiarizerSegment*>> spans(std::size_t(speakerCount(segments)));
    for (const auto& segment : segments)
        if (segment.speaker >= 0 && segment.end - segment.start >= shortestPiece)
            spans[std::size_t(segment.speaker)].push_back(&segment);
    std::vector<std::optional<std::vector<float>>> out(spans.size());
    for (std::size_t speaker = 0; speaker < spans.size(); ++speaker) {
        auto& own = spans[speaker];
        std::stable_sort(own.begin(), own.end(),
                         [](const auto* a, const auto* b) { return a->end - a->start > b->end - b->start; });
        // The minimum keeps resize from growing a short list with null pointers.
        own.resize(std::min(own.size(), piecesPerSpeaker));
        std::vector<double> sum;
        for (const SpeakerDiarizerSegment* span : own) {
            // A span of 25 s is embedded over its first 10 s and also weighs only 10 in the sum.
            const double end = std::min(span->end, span->start + longestPiece);
            const std::optional<std::vector<float>> vector = embed(span->start, end);
            if (!vector || vector->empty()) continue;
            sum.resize(vector->size());
            for (std::size_t i = 0; i < vector->size(); ++i)
                sum[i] += (end - span->start) * double((*vector)[i]);
        }
        if (!sum.empty()) out[speaker] = unit(std::move(sum));
    }
    return out;
}

std::vector<SpeakerDiarizerSegment> merge(std::vector<SpeakerDiarizerSegment> segments, double threshold,
                                          double closeGap, const Embed& embed) {
    const int count = speakerCount(segments);
    if (count < 2) return joinedAcrossShortGaps(std::move(segments), closeGap);
    std::vector<Speaker> speakers{std::size_t(count)};
    const auto found = centroids(segments, embed);
    for (int speaker = 0; speaker < count; ++speaker) {
        speakers[std::size_t(speaker)].centroid = found[std::size_t(speaker)];
        speakers[std::size_t(speaker)].members = {speaker};
    }
    for (const auto& segment : segments)
        if (segment.speaker >= 0) speakers[std::size_t(segment.speaker)].seconds += std::max(0.0, segment.end - segment.start);

    // Each pass joins one pair and measures afresh, since the new centroid may have moved nearer
    // to a third speaker or away from it. The list shrinks by one each time; with no comparable
    // pair left, closest stays infinite and the loop ends.
    while (true) {
        double closest = std::numeric_limits<double>::infinity();
        std::size_t first = 0;
        std::size_t second = 0;
        for (std::size_t a = 0; a < speakers.size(); ++a)
            for (std::size_t b = a + 1; b < speakers.size(); ++b) {
                if (!speakers[a].centroid || !speakers[b].centroid) continue;
                const double apart = distance(*speakers[a].centroid, *speakers[b].centroid);
                if (apart < closest) {
                    closest = apart;
                    first = a;
                    second = b;
                }
            }
        if (!(closest < threshold)) break;
        Speaker& kept = speakers[first];
        Speaker& joined = speakers[second];
        // Must come before the seconds are added up: speakers of 30 s and 10 s are weighted 30 to
        // 10, not 40 to 10.
        kept.centroid = weightedMean(*kept.centroid, kept.seconds, *joined.centroid, joined.seconds);
        kept.seconds += joined.seconds;
        kept.members.insert(kept.members.end(), joined.members.begin(), joined.members.end());
        // second is always above first, so the kept speaker's index does not move.
        speakers.erase(speakers.begin() + std::ptrdiff_t(second));
    }

    // If 0 and 2 of three speakers were joined, the list holds {0, 2} and {1}, so old 2 becomes 0
    // and 1 stays 1.
    std::map<int, int> renumbered;
    for (std::size_t index = 0; index < speakers.size(); ++index)
        for (int member : speakers[index].members)
            renumbered[member] = int(index);
    for (auto& segment : segments)
        if (const auto it = renumbered.find(segment.speaker); it != renumbered.end()) segment.speaker = it->second;
    // Gaps are closed after the renumbering, because neighbouring spans may share a speaker only
    // since then.
    return joinedAcrossShortGaps(std::move(segments), closeGap);
}

} // namespace sorvel::whisper::SpeakerCentroids
