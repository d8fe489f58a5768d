/*
 * Picks cuts for long audio by a shortest-path search over sample positions. Voice activity is
 * computed once; the silent runs in it give the candidate cuts, and each position reached keeps
 * the best path leading to it. The chunks are then read backwards from the end of the audio. The
 * smaller queries below use the same detector on a single piece.
 */
#include "VoiceActivityChunker.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace sorvel::whisper {
namespace {

// The best way found to cut the audio up to a position.
struct Path {
    std::size_t cutsInSound = 0; // cuts at a window's end with sound on either side
    std::size_t passes = 0;      // chunks with sound, each an encoder pass
    double pauses = 0;           // frames of the pauses cut in
    std::size_t chunks = 0;
    std::size_t from = 0;

    // Compares the fields in order, a later one deciding only when all before it tie. The pauses
    // are negated so that a longer total wins.
    [[nodiscard]] bool betterThan(const Path& other) const {
        return std::tuple(cutsInSound, passes, chunks, -pauses) <
               std::tuple(other.cutsInSound, other.passes, other.chunks, -other.pauses);
    }
};

} // namespace

std::vector<AudioChunk> VoiceActivityChunker::chunkAll(std::span<const float> samples,
                                                       std::size_t maxChunkLength) const {
    // A window of zero would leave the search unable to step forward.
    maxChunkLength = std::max<std::size_t>(maxChunkLength, 1);
    const std::size_t total = samples.size();
    if (total <= maxChunkLength) return {AudioChunk{0, total}};
    const std::size_t frame = m_detector.frameLength();
    const std::vector<bool> activity = m_detector.voiceActivity(samples);
    // Running count of voiced frames, so that hasSound answers for a range with one subtraction.
    std::vector<std::size_t> voicedBefore(activity.size() + 1, 0);
    for (std::size_t f = 0; f < activity.size(); ++f)
        voicedBefore[f + 1] = voicedBefore[f] + (activity[f] ? 1 : 0);
    const auto hasSound = [&](std::size_t from, std::size_t to) {
        // The end rounds up and the start rounds down, so partly covered frames count: with
        // 1600-sample frames, samples 1000 to 2000 cover frames 0 and 1.
        const std::size_t last = std::min((to + frame - 1) / frame, activity.size());
        return voicedBefore[last] > voicedBefore[std::min(from / frame, last)];
    };
    const auto soundAt = [&](std::size_t at) {
        const std::size_t f = at / frame;
        return (f < activity.size() && activity[f]) || (f > 0 && f <= activity.size() && activity[f - 1]);
    };

    // Where a cut may go, with the pause it falls in. A long pause also offers its two edges a
    // second in. A pause counts once however many cuts fall in it, so carving it out pays only
    // when it saves a pass.
    struct Pause {
        std::size_t index = 0;
        double length = 0;
    };
    std::map<std::size_t, Pause> cuts;
    const auto offer = [&](std::size_t frameIndex, Pause pause) {
        const std::size_t at = frameIndex * frame;
        if (at > 0 && at < total) cuts.try_emplace(at, pause);
    };
    const std::size_t margin = std::max<std::size_t>(m_windowPadding / frame, 1);
    std::size_t pauses = 0;
    for (std::size_t first = 0; first < activity.size();) {
        if (activity[first]) {
            ++first;
            continue;
        }
        std::size_t end = first;
        while (end < activity.size() && !activity[end])
            ++end;
        // Numbering starts at 1, which leaves index 0 to mean no pause.
        const Pause pause{++pauses, double(end - first)};
        offer((first + end) / 2, pause);
        // For silent frames 30 to 60 and a margin of 10, the cuts offered are 45, 40 and 50. A run
        // no longer than two margins offers only its middle.
        if (end - first > 2 * margin) {
            offer(first + margin, pause);
            offer(end - margin, pause);
        }
        first = end;
    }

    // Each step leads to a later position and the map is walked in ascending order, so a
    // position's path is final when visited. Inserting into a std::map leaves the iterator valid.
    std::map<std::size_t, Path> paths{{0, Path{}}};
    for (auto it = paths.begin(); it != paths.end() && it->first < total; ++it) {
        const std::size_t at = it->first;
        const Path here = it->second;
        const auto cutHere = cuts.find(at);
        const std::size_t pauseHere = cutHere == cuts.end() ? 0 : cutHere->second.index;
        const auto reach = [&](std::size_t to, Pause pause, bool inSound) {
            // Going from one edge of a pause to its other edge adds nothing, since its length was
            // counted on arrival.
            const double counted = pause.index != 0 && pause.index == pauseHere ? 0 : pause.length;
            Path next{here.cutsInSound + (inSound ? 1 : 0), here.passes + (hasSound(at, to) ? 1 : 0),
                      here.pauses + counted, here.chunks + 1, at};
            const auto [slot, added] = paths.try_emplace(to, next);
            if (!added && next.betterThan(slot->second)) slot->second = next;
        };
        if (total - at <= maxChunkLength) reach(total, Pause{}, false);
        bool usable = false;
        for (auto cut = cuts.upper_bound(at + m_windowPadding);
             cut != cuts.end() && cut->first < at + maxChunkLength; ++cut) {
            reach(cut->first, cut->second, false);
            usable = true;
        }
        // The window's end is tried only when no pause cut is in reach.
        if (!usable && at + maxChunkLength < total)
            reach(at + maxChunkLength, Pause{}, soundAt(at + maxChunkLength));
    }

    std::vector<AudioChunk> chunks;
    // Each from lies before its end, so the walk reaches 0; the chunks come out last first and are
    // reversed.
    for (std::size_t end = total; end > 0;) {
        const std::size_t start = paths.at(end).from;
        chunks.push_back({start, end - start});
        end = start;
    }
    std::reverse(chunks.begin(), chunks.end());
    return chunks;
}

bool VoiceActivityChunker::holdsSpeech(std::span<const float> piece) const {
    const std::vector<bool> activity = m_detector.voiceActivity(piece);
    return std::find(activity.begin(), activity.end(), true) != activity.end();
}

std::size_t VoiceActivityChunker::splitPoint(std::span<const float> piece, std::size_t margin) const {
    return quietSplitPoint(piece, margin).value_or(piece.size() / 2);
}

std::optional<std::size_t> VoiceActivityChunker::quietSplitPoint(std::span<const float> piece,
                                                                 std::size_t margin) const {
    if (piece.size() < 2 * margin) return std::nullopt;
    const auto inner = piece.subspan(margin, piece.size() - 2 * margin);
    const auto silence = EnergyVoiceActivityDetector::longestSilence(m_detector.voiceActivity(inner));
    if (!silence) return std::nullopt;
    // The middle is a whole frame: frames 5 to 10 give frame 7.
    const std::size_t middle = (silence->firstFrame + silence->endFrame) / 2 * m_detector.frameLength();
    // The last frame may run past the samples, so the middle is capped to keep the far margin;
    // adding margin turns it back into an offset in the piece.
    return margin + std::min(middle, inner.size());
}

} // namespace sorvel::whisper
