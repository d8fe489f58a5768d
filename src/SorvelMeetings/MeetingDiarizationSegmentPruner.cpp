/*
 * Drops speakers with too little speech and hands their spans to those who stay. Speech is summed
 * per label, each label is judged, dropped spans are relabelled by distance in time, and the
 * result is sorted and joined. The per-label maps hold every label seen, even one without valid
 * speech, so their size is the speaker count and later lookups find an entry.
 */
#include "MeetingDiarizationSegmentPruner.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace sorvel::meetings::MeetingDiarizationSegmentPruner {
namespace {

using Span = MeetingDiarizationSegment;
using SecondsBySpeaker = std::map<QString, double>;

// Zero keeps a malformed span from adding to its speaker's case or turning the sums into NaN.
double duration(const Span& span) {
    if (!std::isfinite(span.start) || !std::isfinite(span.end) || span.end < span.start) return 0;
    return span.end - span.start;
}

SecondsBySpeaker speechBySpeaker(const std::vector<Span>& spans) {
    SecondsBySpeaker speech;
    for (const auto& span : spans)
        speech[span.speaker] += duration(span);
    return speech;
}

// Spans are measured as given, before any joining: two touching spans of 2 s count as 2, not 4.
SecondsBySpeaker longestBySpeaker(const std::vector<Span>& spans) {
    SecondsBySpeaker longest;
    for (const auto& span : spans) {
        double& value = longest[span.speaker];
        value = std::max(value, duration(span));
    }
    return longest;
}

// The most speech; among equals the label that sorts first (the map is in label order).
QString largestSpeaker(const SecondsBySpeaker& speech) {
    auto best = speech.begin();
    for (auto it = speech.begin(); it != speech.end(); ++it)
        if (it->second > best->second) best = it;
    return best->first;
}

double secondsOf(const SecondsBySpeaker& speech, const QString& speaker) {
    const auto it = speech.find(speaker);
    return it == speech.end() ? 0 : it->second;
}

QString nearestSpeaker(const Span& dropped, const std::vector<Span>& kept, const SecondsBySpeaker& speech) {
    const Span* best = nullptr;
    double bestDistance = 0;
    for (const auto& span : kept) {
        // Zero when the spans overlap or touch, else the gap: for a dropped 10-12, a kept 5-9 and
        // a kept 13-20 are both 1 away, so total speech decides, then label order.
        const double distance = std::max(std::max(0.0, span.start - dropped.end), dropped.start - span.end);
        if (!best || distance < bestDistance) {
            best = &span;
            bestDistance = distance;
        } else if (distance == bestDistance && span.speaker != best->speaker) {
            const double mine = secondsOf(speech, span.speaker);
            const double theirs = secondsOf(speech, best->speaker);
            if (mine > theirs || (mine == theirs && span.speaker < best->speaker)) best = &span;
        }
    }
    return best->speaker;
}

// Orders times with NaN after every number, so the sort stays a strict weak order.
bool timeBefore(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a < b;
}

std::vector<Span> merged(std::vector<Span> spans) {
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        if (timeBefore(a.start, b.start) || timeBefore(b.start, a.start)) return timeBefore(a.start, b.start);
        if (timeBefore(a.end, b.end) || timeBefore(b.end, a.end)) return timeBefore(a.end, b.end);
        return a.speaker < b.speaker;
    });
    std::vector<Span> joined;
    for (auto& span : spans) {
        // Sorting lets each span be compared with the last joined one alone. The larger end is
        // taken because a span may lie inside another: 0-10 then 2-5 stays 0-10.
        if (!joined.empty() && joined.back().speaker == span.speaker && !(span.start > joined.back().end))
            joined.back().end = std::max(joined.back().end, span.end);
        else
            joined.push_back(std::move(span));
    }
    return joined;
}

} // namespace

MeetingDiarizationPruningOutcome prune(const std::vector<MeetingDiarizationSegment>& segments,
                                       double minimumShare, double minimumSeconds) {
    const SecondsBySpeaker speech = speechBySpeaker(segments);
    const int speakers = int(speech.size());
    if (speakers < 2) return {segments, speakers, speakers};

    double total = 0;
    for (const auto& entry : speech)
        total += entry.second;
    const SecondsBySpeaker longest = longestBySpeaker(segments);

    std::map<QString, bool> kept;
    int keptCount = 0;
    for (const auto& [speaker, seconds] : speech) {
        // Without any speech the division would be 0/0, so the share counts as zero.
        const bool share = total > 0 ? seconds / total >= minimumShare : minimumShare <= 0;
        const bool enough = seconds >= minimumSeconds;
        // By default, 12 s out of 2000 fails both limits (share 0.006), but one 4 s span among
        // them keeps the speaker; twelve spans of 1 s would not.
        const bool sustained = seconds >= realSpeakerSeconds && longest.at(speaker) >= realSpeakerLongest;
        kept[speaker] = share || enough || sustained;
        keptCount += kept[speaker] ? 1 : 0;
    }
    // Someone must stay, since nearestSpeaker needs a kept span: 25 speakers of 8 s each have a
    // share of 0.04 and all fail.
    if (keptCount == 0) {
        kept[largestSpeaker(speech)] = true;
        keptCount = 1;
    }
    if (keptCount == speakers) return {segments, speakers, speakers};

    // Distances are measured to the original kept spans, so relabelling one span never affects the
    // choice for another.
    std::vector<Span> keptSpans;
    for (const auto& span : segments)
        if (kept[span.speaker]) keptSpans.push_back(span);
    std::vector<Span> relabelled;
    relabelled.reserve(segments.size());
    for (const auto& span : segments) {
        if (kept[span.speaker])
            relabelled.push_back(span);
        else
            relabelled.emplace_back(nearestSpeaker(span, keptSpans, speech), span.start, span.end);
    }
    return {merged(std::move(relabelled)), speakers, keptCount};
}

} // namespace sorvel::meetings::MeetingDiarizationSegmentPruner
