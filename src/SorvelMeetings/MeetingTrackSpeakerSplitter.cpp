#include "MeetingTrackSpeakerSplitter.h"

#include "MeetingOwnerSpeakerDetector.h"
#include "MeetingTrackActivity.h"
#include "MeetingTrackTones.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <map>

namespace sorvel::meetings::MeetingTrackSpeakerSplitter {
namespace {

using MeetingTrackActivity::Side;
using Span = MeetingDiarizationSegment;
constexpr double window = MeetingOwnerSpeakerDetector::windowSeconds;

// The windows a span covers, as the levels count them: its start's window to its end's.
std::pair<std::size_t, std::size_t> windowsOf(const Span& span, std::size_t count) {
    if (!std::isfinite(span.start) || !std::isfinite(span.end) || !(span.start < span.end) || count == 0) return {0, 0};
    const double first = std::max(0.0, std::trunc(span.start / window));
    const double last = std::min(double(count), std::trunc(span.end / window) + 1);
    if (!(first < last)) return {0, 0};
    return {std::size_t(first), std::size_t(last)};
}

// What a piece of a span becomes: the user's; the other side's (a voice on the system track, or
// neither track rising: not the user, whose voice always rises on the microphone); the engine's
// label's (both tracks carrying a voice, neither clearly louder); or nobody's (a tone and its quiet).
enum class Piece { owner, other, label, tone };

struct Run {
    Side side;
    std::size_t from;
    std::size_t to;
};

// The span's windows in runs of one side.
std::vector<Run> runsOf(const std::vector<Side>& sides, std::size_t first, std::size_t last) {
    std::vector<Run> runs;
    for (std::size_t from = first; from < last;) {
        std::size_t to = from;
        while (to < last && sides[to] == sides[from])
            ++to;
        runs.push_back({sides[from], from, to});
        from = to;
    }
    return runs;
}

// A run of nobody that only tones border within its span is the tone's quiet (a ringtone whose
// floor it was); beside a voice it is whatever the engine says.
std::vector<Piece> piecesOf(const std::vector<Run>& runs) {
    std::vector<Piece> pieces;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        switch (runs[r].side) {
        case Side::owner:
            pieces.push_back(Piece::owner);
            continue;
        case Side::other:
            pieces.push_back(Piece::other);
            continue;
        case Side::tone:
            pieces.push_back(Piece::tone);
            continue;
        case Side::both:
            pieces.push_back(Piece::label);
            continue;
        case Side::nobody:
            break;
        }
        const Side before = r > 0 ? runs[r - 1].side : Side::nobody;
        const Side after = r + 1 < runs.size() ? runs[r + 1].side : Side::nobody;
        const auto voice = [](Side side) { return side == Side::owner || side == Side::other || side == Side::both; };
        const bool voiced = voice(before) || voice(after);
        pieces.push_back(!voiced && (before == Side::tone || after == Side::tone) ? Piece::tone : Piece::other);
    }
    return pieces;
}

// The quiet after each stretch of the user's voice is the user's for lateWords: Whisper places a
// line's last words up to that far into the pause after their sound, where nobody's voice rises
// and the engine's label may be the other side's («…on Thursday at» / «10.» under music, whose
// whole call the engine held one span). A voice or a tone there keeps its own.
void holdTheUsersLateWords(std::vector<Side>& sides) {
    const auto late = std::size_t(std::lround(lateWords / window));
    for (std::size_t i = 0; i + 1 < sides.size();) {
        if (sides[i] != Side::owner) {
            ++i;
            continue;
        }
        while (i + 1 < sides.size() && sides[i + 1] == Side::owner)
            ++i;
        // i: the stretch's last window.
        const std::size_t end = std::min(sides.size(), i + 1 + late);
        for (++i; i < end && sides[i] == Side::nobody; ++i)
            sides[i] = Side::owner;
    }
}

// The quiet before each stretch of the user's voice is the user's for earlyWords: Whisper times the
// first word of a line said after a long pause up to that far before its sound («Yes,» 1.3 s early,
// as music under the other side ended). Read from the sides as judged, written into held; the
// first lateWords of a pause after the other side's voice or a tone stay as they were (her own
// last words are timed there).
void holdTheUsersEarlyWords(const std::vector<Side>& sides, std::vector<Side>& held) {
    const auto early = std::size_t(std::lround(earlyWords / window));
    const auto late = std::size_t(std::lround(lateWords / window));
    for (std::size_t start = 1; start < sides.size(); ++start) {
        if (sides[start] != Side::owner || sides[start - 1] != Side::nobody) continue;
        std::size_t from = start;
        while (from > 0 && start - from < early && sides[from - 1] == Side::nobody)
            --from;
        if (from > 0 && sides[from - 1] != Side::nobody && sides[from - 1] != Side::owner)
            from = std::min(start, from + late);
        for (std::size_t i = from; i < start; ++i)
            if (held[i] == Side::nobody) held[i] = Side::owner;
    }
}

// Seconds of each side's voice in a label's spans.
struct Heard {
    double owner = 0;
    double other = 0;
};

} // namespace

std::optional<Relabelling> relabelled(const std::vector<Span>& segments, const QString& microphoneTrack,
                                      const QString& systemTrack) {
    if (segments.empty() || !QFileInfo(microphoneTrack).isFile() || !QFileInfo(systemTrack).isFile())
        return std::nullopt;
    auto microphone = MeetingOwnerSpeakerDetector::envelope(microphoneTrack);
    if (!microphone) return std::nullopt;
    auto system = MeetingOwnerSpeakerDetector::envelope(systemTrack);
    if (!system) return std::nullopt;
    // Unreadable tones: no stretch is judged one.
    const std::vector<Side> sides = MeetingTrackActivity::sides(
        {std::move(*microphone), MeetingTrackTones::peakShares(microphoneTrack).value_or(std::vector<double>{})},
        {*system, MeetingTrackTones::peakShares(systemTrack).value_or(std::vector<double>{})});
    // For the spans' pieces only: the voice no span covers is the voice itself.
    std::vector<Side> withStrayWords = sides;
    holdTheUsersLateWords(withStrayWords);
    holdTheUsersEarlyWords(sides, withStrayWords);
    const std::vector<double> systemLevels = MeetingTrackActivity::levels(*system);

    // Whose voice each label's spans hold; a label mostly the user's gives what else it holds to
    // the label that holds most of the other side's voice.
    std::map<QString, Heard> heard;
    std::vector<bool> covered(sides.size(), false);
    for (const Span& span : segments) {
        const auto [first, last] = windowsOf(span, sides.size());
        Heard& times = heard[span.speaker];
        for (std::size_t i = first; i < last; ++i) {
            covered[i] = true;
            times.owner += sides[i] == Side::owner ? window : 0;
            times.other += sides[i] == Side::other ? window : 0;
        }
    }
    std::optional<QString> mostlyOthers;
    double most = 0;
    for (const auto& [label, times] : heard)
        if (times.other >= times.owner && times.other > most) {
            most = times.other;
            mostlyOthers = label;
        }
    const auto mostlyOwner = [&](const QString& label) {
        const Heard& times = heard[label];
        return times.owner > times.other;
    };
    const auto othersLabel = [&](const QString& label) { return mostlyOwner(label) && mostlyOthers ? *mostlyOthers : label; };

    Relabelling result{{}, ownerSpeaker};
    bool owners = false;
    bool othersSound = false;
    // A piece from its run's first window to its last, within its span: the span's own times at
    // its ends. Where two pieces meet inside it, the boundary is a quarter window past the
    // windows' edge: the words' times come on the same 20 ms grid, and a word split exactly in
    // half between two speakers would be nobody's.
    const auto edge = [](std::size_t index) { return (double(index) + 0.25) * window; };
    const auto add = [&](const QString& speaker, const Run& run, const Span& span, std::size_t first, std::size_t last) {
        const double start = run.from == first ? span.start : std::clamp(edge(run.from), span.start, span.end);
        const double end = run.to == last ? span.end : std::clamp(edge(run.to), span.start, span.end);
        if (!(start < end)) return;
        if (!result.segments.empty() && result.segments.back().speaker == speaker && result.segments.back().end >= start) {
            result.segments.back().end = std::max(result.segments.back().end, end);
            return;
        }
        result.segments.emplace_back(speaker, start, end);
    };
    std::vector<Span> ordered = segments;
    std::stable_sort(ordered.begin(), ordered.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    for (const Span& span : ordered) {
        const auto [first, last] = windowsOf(span, sides.size());
        if (first == last) {
            // Beyond the audio, or of no length: as it was.
            result.segments.push_back(span);
            continue;
        }
        const std::vector<Run> runs = runsOf(withStrayWords, first, last);
        const std::vector<Piece> pieces = piecesOf(runs);
        for (std::size_t r = 0; r < runs.size(); ++r) {
            if (pieces[r] == Piece::tone) continue;
            if (pieces[r] == Piece::owner || (pieces[r] == Piece::label && mostlyOwner(span.speaker))) {
                owners = owners || pieces[r] == Piece::owner;
                add(ownerSpeaker, runs[r], span, first, last);
                continue;
            }
            for (std::size_t i = runs[r].from; i < runs[r].to && !othersSound; ++i)
                othersSound = i < systemLevels.size() &&
                              systemLevels[i] >= MeetingOwnerSpeakerDetector::loneSpeakerSystemLevelBelow;
            add(pieces[r] == Piece::label ? span.speaker : othersLabel(span.speaker), runs[r], span, first, last);
        }
    }
    // The voice that no span holds: the user's, and the other side's under the label that holds
    // most of theirs (a one-word answer the engine left out).
    for (std::size_t from = 0; from < sides.size();) {
        const Side side = covered[from] ? Side::nobody : sides[from];
        std::size_t to = from + 1;
        while (to < sides.size() && (covered[to] ? Side::nobody : sides[to]) == side)
            ++to;
        const bool kept = side == Side::owner || (side == Side::other && mostlyOthers);
        if (kept && double(to - from) * window >= shortestUncovered)
            result.segments.emplace_back(side == Side::owner ? ownerSpeaker : *mostlyOthers, double(from) * window,
                                         double(to) * window);
        from = to;
    }
    if (!owners || !othersSound) return std::nullopt;
    std::stable_sort(result.segments.begin(), result.segments.end(),
                     [](const Span& a, const Span& b) { return a.start < b.start; });
    return result;
}

} // namespace sorvel::meetings::MeetingTrackSpeakerSplitter
