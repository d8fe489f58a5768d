#include "MeetingDiarizationTranscriptBuilder.h"

#include "MeetingDiarizationError.h"
#include "MeetingDiarizationPiece.h"
#include "MeetingTrackSpeakerSplitter.h"
#include "SorvelWhisper/WhisperTranscriptSanitizer.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace sorvel::meetings::MeetingDiarizationTranscriptBuilder {
namespace {

using Span = MeetingDiarizationSegment;

// Overlaps and ties closer than this are equal.
constexpr double tolerance = 1e-6;
constexpr double greatestNearestDistance = 2.0;
constexpr qsizetype flickerMostPieces = 2;
constexpr double flickerShorterThan = 1.0;
constexpr int weakFewerWords = 30;
constexpr double weakShareBelow = 0.02;
constexpr int weakLongestRunBelow = 5;
// A segment's first word is judged by its end. Whisper times it from the segment's start, often
// 0.4 s and more into the pause before it, where the other side's music or noise may lie under a
// span of theirs. Where another word follows it in the segment, its last tenth of a second, where
// that word starts, is right; a word alone in its segment may run on past its sound into the next
// span, so its later half judges it.
constexpr double openingWordEnd = 0.1;

bool hasText(const QString& text) {
    return !text.trimmed().isEmpty();
}

bool isUsable(const Span& span) {
    return hasText(span.speaker) && std::isfinite(span.start) && std::isfinite(span.end) &&
           span.start <= span.end;
}

std::vector<Span> usableSpansInOrder(const std::vector<Span>& spans) {
    std::vector<Span> kept;
    std::copy_if(spans.begin(), spans.end(), std::back_inserter(kept), isUsable);
    std::stable_sort(kept.begin(), kept.end(), [](const Span& a, const Span& b) {
        if (a.start != b.start) return a.start < b.start;
        if (a.end != b.end) return a.end < b.end;
        return a.speaker < b.speaker;
    });
    return kept;
}

bool spellsItsText(const MeetingTranscriptSegmentImportDTO& segment) {
    if (segment.words.empty()) return false;
    QString joined;
    for (const auto& word : segment.words) {
        if (!std::isfinite(word.start) || !std::isfinite(word.end) || word.start > word.end ||
            word.text.isEmpty())
            return false;
        joined += word.text;
    }
    const QString cleaned = whisper::WhisperTranscriptSanitizer::sanitize(segment.text);
    return !cleaned.isEmpty() && cleaned == whisper::WhisperTranscriptSanitizer::sanitize(joined);
}

bool isWord(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

std::vector<Piece> makePieces(const std::vector<const MeetingTranscriptSegmentImportDTO*>& segments) {
    std::vector<Piece> pieces;
    for (std::size_t index = 0; index < segments.size(); ++index) {
        const auto* segment = segments[index];
        if (spellsItsText(*segment)) {
            const auto& words = segment->words;
            const bool followed =
                std::any_of(words.begin() + 1, words.end(), [](const auto& word) { return isWord(word.text); });
            const auto opening = isWord(words.front().text) ? std::optional<bool>(followed) : std::nullopt;
            for (const auto& word : words)
                pieces.push_back({word.start, word.end, word.text, false, std::nullopt, segment->track,
                                  &word == &words.front() ? opening : std::nullopt, index});
        } else {
            pieces.push_back(
                {segment->start, segment->end, segment->text, true, std::nullopt, segment->track, std::nullopt, index});
        }
    }
    return pieces;
}

// One speaker's spans in start order, with the greatest end so far at each, so a word looks only
// at the spans that can reach it: those that start before it ends, after the last that ends
// before it starts. Each span it looks at is taken in the same order as by a walk of them all.
struct SpeakerSpans {
    std::vector<Span> spans;
    std::vector<double> reach;

    // The spans from the first whose reach passes `from` to the last that starts before `to`
    // (or at it, when `closed`).
    std::pair<size_t, size_t> around(double from, double to, bool closed) const {
        const auto first = std::upper_bound(reach.begin(), reach.end(), from) - reach.begin();
        const auto last = closed
                              ? std::upper_bound(spans.begin(), spans.end(), to,
                                                 [](double t, const Span& span) { return t < span.start; })
                              : std::lower_bound(spans.begin(), spans.end(), to,
                                                 [](const Span& span, double t) { return span.start < t; });
        return {size_t(first), size_t(std::max(first, last - spans.begin()))};
    }
};
using SpansBySpeaker = std::map<QString, SpeakerSpans>;

SpansBySpeaker groupedBySpeaker(const std::vector<Span>& spans) {
    SpansBySpeaker grouped;
    for (const auto& span : spans) {
        SpeakerSpans& mine = grouped[span.speaker];
        mine.reach.push_back(mine.reach.empty() ? span.end : std::max(mine.reach.back(), span.end));
        mine.spans.push_back(span);
    }
    return grouped;
}

// Seconds of [start, end] that the speaker's spans cover, overlapping spans counted once.
double unionOverlap(double start, double end, const SpeakerSpans& speaker) {
    std::vector<std::pair<double, double>> clipped;
    const auto [first, last] = speaker.around(start, end, false);
    for (size_t i = first; i < last; ++i) {
        const Span& span = speaker.spans[i];
        const double low = std::max(span.start, start);
        const double high = std::min(span.end, end);
        if (low < high) clipped.emplace_back(low, high);
    }
    if (clipped.empty()) return 0;
    std::sort(clipped.begin(), clipped.end());
    double total = 0;
    auto current = clipped.front();
    for (size_t i = 1; i < clipped.size(); ++i) {
        if (clipped[i].first <= current.second) {
            current.second = std::max(current.second, clipped[i].second);
        } else {
            total += current.second - current.first;
            current = clipped[i];
        }
    }
    return total + (current.second - current.first);
}

std::optional<QString> bestOverlapSpeaker(double start, double end, const SpansBySpeaker& grouped) {
    if (!std::isfinite(start) || !std::isfinite(end) || start > end) return std::nullopt;
    if (end - start <= tolerance) {
        std::optional<QString> found;
        for (const auto& [speaker, spans] : grouped) {
            const auto [first, last] = spans.around(start, start, true);
            const bool inside =
                std::any_of(spans.spans.begin() + qsizetype(first), spans.spans.begin() + qsizetype(last),
                            [&](const Span& span) { return span.start <= start && start < span.end; });
            if (!inside) continue;
            if (found) return std::nullopt;
            found = speaker;
        }
        return found;
    }
    // The first two by overlap decide; the label order among near-equal overlaps never matters,
    // because near-equal leaders are a tie.
    std::vector<std::pair<double, const QString*>> candidates;
    for (const auto& [speaker, spans] : grouped) {
        const double overlap = unionOverlap(start, end, spans);
        if (overlap > tolerance) candidates.emplace_back(overlap, &speaker);
    }
    if (candidates.empty()) return std::nullopt;
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return *a.second < *b.second;
    });
    if (candidates.size() > 1 && candidates[0].first - candidates[1].first <= tolerance) return std::nullopt;
    return *candidates.front().second;
}

void assignByOverlap(std::vector<Piece>& pieces, const std::vector<Span>& spans,
                     MeetingDiarizationMappingStats& stats) {
    const SpansBySpeaker grouped = groupedBySpeaker(spans);
    for (auto& piece : pieces) {
        // A mark is said by whoever said its word (keepMarksWithTheirWord): its time is the pause
        // after it, often in the next speaker's span.
        if (!piece.isWholeSegment && !isWord(piece.text)) continue;
        std::optional<QString> speaker;
        if (piece.opensSegment) {
            const double judged = *piece.opensSegment ? openingWordEnd : (piece.end - piece.start) / 2;
            speaker = bestOverlapSpeaker(std::max(piece.start, piece.end - judged), piece.end, grouped);
        }
        if (!speaker) speaker = bestOverlapSpeaker(piece.start, piece.end, grouped);
        if (speaker) {
            piece.speaker = std::move(speaker);
            ++stats.byOverlap;
        }
    }
}

std::optional<QString> nearestSpeaker(double start, double end, const std::vector<Span>& speakerSegments) {
    if (!std::isfinite(start) || !std::isfinite(end) || speakerSegments.empty()) return std::nullopt;
    const Span* best = nullptr;
    double bestDistance = 0;
    bool ambiguous = false;
    for (const auto& span : speakerSegments) {
        // Sorted by start: every later span starts even farther past the piece.
        if (span.start - end > greatestNearestDistance) break;
        const double distance = std::max(std::max(0.0, span.start - end), start - span.end);
        if (distance > greatestNearestDistance) continue;
        if (!best) {
            best = &span;
            bestDistance = distance;
        } else if (distance < bestDistance - tolerance) {
            best = &span;
            bestDistance = distance;
            ambiguous = false;
        } else if (std::abs(distance - bestDistance) <= tolerance && span.speaker != best->speaker) {
            ambiguous = true;
        }
    }
    if (!best || ambiguous) return std::nullopt;
    return best->speaker;
}

void assignByContext(std::vector<Piece>& pieces, const std::vector<Span>& speakerSegments,
                     MeetingDiarizationMappingStats& stats) {
    // Context reads the speakers as overlap left them, never what this step assigns.
    std::vector<std::optional<QString>> snapshot;
    snapshot.reserve(pieces.size());
    for (const auto& piece : pieces)
        snapshot.push_back(piece.speaker);
    const auto count = qsizetype(pieces.size());
    std::vector<qsizetype> previous(pieces.size(), -1);
    std::vector<qsizetype> next(pieces.size(), -1);
    for (qsizetype i = 1; i < count; ++i)
        previous[i] = snapshot[i - 1] ? i - 1 : previous[i - 1];
    for (qsizetype i = count - 2; i >= 0; --i)
        next[i] = snapshot[i + 1] ? i + 1 : next[i + 1];

    for (qsizetype i = 0; i < count; ++i) {
        Piece& piece = pieces[i];
        if (piece.speaker) continue;
        const auto* before = previous[i] >= 0 ? &*snapshot[previous[i]] : nullptr;
        const auto* after = next[i] >= 0 ? &*snapshot[next[i]] : nullptr;
        // A segment is mostly one speaker's: where only one of the two lies in the piece's own
        // segment, that one tells.
        const bool beforeHere = before && pieces[previous[i]].segment == piece.segment;
        const bool afterHere = after && pieces[next[i]].segment == piece.segment;
        const QString* context = nullptr;
        if (before && after && beforeHere != afterHere)
            context = beforeHere ? before : after;
        else if (before && after)
            context = *before == *after ? before : nullptr;
        else
            context = before ? before : after;
        if (context) {
            piece.speaker = *context;
            ++stats.byContext;
        } else if (auto nearest = nearestSpeaker(piece.start, piece.end, speakerSegments)) {
            piece.speaker = std::move(nearest);
            ++stats.byNearestSegment;
        } else {
            ++stats.unresolved;
        }
    }
}

// Judges every inner run against its neighbours as they were before smoothing began. Where the
// tracks told the user from the others, a short run between them is a short answer ("yes"), not
// the separation's flicker, and stays.
void smoothFlickers(std::vector<Piece>& pieces, MeetingDiarizationMappingStats& stats, bool byTracks) {
    const auto runs = speakerRuns(pieces);
    if (runs.size() < 3) return;
    for (size_t i = 1; i + 1 < runs.size(); ++i) {
        const SpeakerRun& run = runs[i];
        const auto& before = runs[i - 1].speaker;
        const auto& after = runs[i + 1].speaker;
        if (!before || !after || *before != *after || run.speaker == before) continue;
        if (byTracks && (*before == MeetingTrackSpeakerSplitter::ownerSpeaker) != (run.speaker == MeetingTrackSpeakerSplitter::ownerSpeaker))
            continue;
        if (run.upperBound - run.lowerBound + 1 > flickerMostPieces) continue;
        // The last words of a segment the run before began are timed by their words: Whisper times
        // the closing mark to the segment's end, over the pause after them («here» of «Let me stop
        // it here.» 29.52-30.04 s, its full stop 30.42-30.70). A segment of its own («Sure.»
        // between two lines of the other voice) is an answer, its mark and all.
        qsizetype lastWord = run.upperBound;
        if (pieces[run.lowerBound].segment == pieces[runs[i - 1].upperBound].segment)
            while (lastWord > run.lowerBound && !isWord(pieces[lastWord].text))
                --lastWord;
        if (!(pieces[lastWord].end - pieces[run.lowerBound].start < flickerShorterThan)) continue;
        for (qsizetype p = run.lowerBound; p <= run.upperBound; ++p)
            pieces[p].speaker = before;
        ++stats.smoothedFlickers;
    }
}

const QString microphoneTrack = QStringLiteral("microphone");
const QString systemTrack = QStringLiteral("system");
// The others' label when no span is theirs.
const QString othersTrack = QStringLiteral("other-track");

// A piece decoded from one of a call's tracks is that side's whatever the spans say: the
// microphone's is the user's; the system track's stays with the other label it was given, else
// the other label it overlaps most, the nearest, the one of the system track's piece before it,
// the one of most time.
void keepTrackSides(std::vector<Piece>& pieces, const std::vector<Span>& spans, const QString& owner) {
    std::vector<Span> others;
    std::map<QString, double> time;
    for (const Span& span : spans)
        if (span.speaker != owner) {
            others.push_back(span);
            time[span.speaker] += span.end - span.start;
        }
    const SpansBySpeaker grouped = groupedBySpeaker(others);
    std::optional<QString> most;
    for (const auto& [speaker, seconds] : time)
        if (!most || seconds > time[*most]) most = speaker;
    std::optional<QString> before;
    for (Piece& piece : pieces) {
        if (piece.track == microphoneTrack) {
            piece.speaker = owner;
            continue;
        }
        if (piece.track != systemTrack) continue;
        if (!piece.speaker || *piece.speaker == owner) {
            std::optional<QString> speaker = bestOverlapSpeaker(piece.start, piece.end, grouped);
            if (!speaker) speaker = nearestSpeaker(piece.start, piece.end, others);
            if (!speaker) speaker = before;
            if (!speaker) speaker = most;
            piece.speaker = speaker ? *speaker : othersTrack;
        }
        before = piece.speaker;
    }
}

// Where voices alone tell the speakers, words of another voice inside a sentence of one voice are
// that voice's, however many: the sentence, closed by its mark in one segment, begins and ends in
// its speaker's spans. Whisper writes the voice that goes on through an overlap, and the spans give
// the words there to the one who broke in ("…when you find it," / "and we will go through it" /
// "together on Thursday."). Words that open or close the sentence may be the other's line run
// into it, and stay.
void keepSentencesOfOneVoice(std::vector<Piece>& pieces) {
    for (std::size_t first = 0; first < pieces.size();) {
        std::size_t end = first;
        bool closed = false;
        while (!closed && end < pieces.size() && !pieces[end].isWholeSegment &&
               pieces[end].segment == pieces[first].segment)
            closed = whisper::WhisperTranscriptSanitizer::endsSentence(pieces[end++].text);
        if (!closed) {
            first = std::max(end, first + 1);
            continue;
        }
        // The sentence's words in runs of one speaker; marks go with their word later.
        std::vector<std::vector<std::size_t>> runs;
        for (std::size_t i = first; i < end; ++i) {
            if (!isWord(pieces[i].text)) continue;
            if (runs.empty() || pieces[runs.back().front()].speaker != pieces[i].speaker) runs.emplace_back();
            runs.back().push_back(i);
        }
        if (runs.size() > 2 && pieces[runs.front().front()].speaker &&
            pieces[runs.front().front()].speaker == pieces[runs.back().front()].speaker)
            for (std::size_t r = 1; r + 1 < runs.size(); ++r)
                for (const std::size_t i : runs[r])
                    pieces[i].speaker = pieces[runs.front().front()].speaker;
        first = end;
    }
}

// A mark closing a word ("Yes." as "Yes" and ".") is said by whoever said the word: its own time
// runs to the segment's end, often into the next speaker's span.
void keepMarksWithTheirWord(std::vector<Piece>& pieces) {
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const QString text = pieces[i].text.trimmed();
        const bool onlyMarks = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPunct(); });
        if (onlyMarks && !pieces[i].isWholeSegment && pieces[i - 1].speaker) pieces[i].speaker = pieces[i - 1].speaker;
    }
}

int wordCount(const QString& text) {
    int words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    return words;
}

void pruneSpeakersWithoutText(std::vector<Piece>& pieces, MeetingDiarizationMappingStats& stats) {
    std::map<QString, int> words;
    for (const auto& piece : pieces)
        if (piece.speaker) words[*piece.speaker] += wordCount(piece.text);
    if (words.size() < 2) return;

    const auto runs = speakerRuns(pieces);
    std::map<QString, int> longestRun;
    for (const auto& run : runs) {
        if (!run.speaker) continue;
        int sum = 0;
        for (qsizetype p = run.lowerBound; p <= run.upperBound; ++p)
            sum += wordCount(pieces[p].text);
        int& longest = longestRun[*run.speaker];
        longest = std::max(longest, sum);
    }
    double total = 0;
    for (const auto& entry : words)
        total += entry.second;

    std::map<QString, bool> weak;
    int weakCount = 0;
    for (const auto& [speaker, count] : words) {
        const auto longest = longestRun.find(speaker);
        const bool isWeak = count < weakFewerWords && (total < 1 || double(count) / total < weakShareBelow) &&
                            (longest == longestRun.end() || longest->second < weakLongestRunBelow);
        weak[speaker] = isWeak;
        weakCount += isWeak ? 1 : 0;
    }
    if (weakCount == 0 || weakCount >= int(words.size())) return;

    auto isKept = [&](const SpeakerRun& run) { return run.speaker && !weak[*run.speaker]; };
    for (size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i].speaker || !weak[*runs[i].speaker]) continue;
        std::optional<QString> replacement;
        for (size_t j = i; j-- > 0 && !replacement;)
            if (isKept(runs[j])) replacement = runs[j].speaker;
        for (size_t j = i + 1; j < runs.size() && !replacement; ++j)
            if (isKept(runs[j])) replacement = runs[j].speaker;
        for (qsizetype p = runs[i].lowerBound; p <= runs[i].upperBound; ++p)
            pieces[p].speaker = replacement;
    }
    stats.prunedSpeakers = weakCount;
}

} // namespace

std::vector<SpeakerRun> speakerRuns(const std::vector<Piece>& pieces) {
    std::vector<SpeakerRun> runs;
    for (qsizetype i = 0; i < qsizetype(pieces.size()); ++i) {
        if (!runs.empty() && runs.back().speaker == pieces[i].speaker)
            runs.back().upperBound = i;
        else
            runs.push_back({pieces[i].speaker, i, i});
    }
    return runs;
}

MeetingDiarizedTranscriptImport build(const MeetingTranscriptImportDTO& transcript,
                                      const std::vector<MeetingDiarizationSegment>& speakerSegments,
                                      const std::optional<QString>& ownerSpeaker) {
    std::vector<const MeetingTranscriptSegmentImportDTO*> segments;
    for (const auto& segment : transcript.segments)
        if (hasText(segment.text)) segments.push_back(&segment);
    if (segments.empty()) return {transcript.text, {}, std::nullopt, {}};

    const auto spans = usableSpansInOrder(speakerSegments);
    if (spans.empty()) throw MeetingDiarizationError::emptySegments();

    MeetingDiarizationMappingStats stats;
    auto pieces = makePieces(segments);
    // Words decoded from the microphone track are the user's even where no owner was told.
    std::optional<QString> owner = ownerSpeaker;
    const bool byTracks =
        std::any_of(pieces.begin(), pieces.end(), [](const Piece& piece) { return piece.track.has_value(); });
    if (!owner && std::any_of(pieces.begin(), pieces.end(),
                              [](const Piece& piece) { return piece.track == microphoneTrack; }))
        owner = MeetingTrackSpeakerSplitter::ownerSpeaker;
    assignByOverlap(pieces, spans, stats);
    if (byTracks && owner) keepTrackSides(pieces, spans, *owner);
    assignByContext(pieces, spans, stats);
    const bool sidesByTracks = owner == MeetingTrackSpeakerSplitter::ownerSpeaker;
    smoothFlickers(pieces, stats, sidesByTracks);
    if (!byTracks && !sidesByTracks) keepSentencesOfOneVoice(pieces);
    pruneSpeakersWithoutText(pieces, stats);
    if (byTracks && owner) keepTrackSides(pieces, spans, *owner);
    keepMarksWithTheirWord(pieces);
    return makeTranscript(pieces, spans, owner, stats);
}

} // namespace sorvel::meetings::MeetingDiarizationTranscriptBuilder
