#include "WhisperWindowSeams.h"

#include "BatchChunkAccounting.h"
#include "WhisperHallucinationFilter.h"
#include "WhisperTranscriptSanitizer.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sorvel::whisper {
namespace {

// Words a seam aligns at most on each side: a seam of a few seconds holds a few dozen; more
// means times gone wrong, and the cut alone decides.
constexpr std::size_t mostWordsAligned = 400;

// How far beyond what a window heard it may time a word: a word's copy in the other window lies
// within the seam once it is widened by this.
constexpr double timedOff = 1.0;

double middleOf(const TranscriptionWord& word) {
    return (word.startTime + word.endTime) / 2;
}

// A word of one window within a seam, and whether it stays.
struct Placed {
    std::size_t segment = 0;
    std::size_t word = 0;
    double start = 0;
    double end = 0;
    double middle = 0;
    QString key;
    bool kept = true;
};

// Whether each window's words and word-less segments stay.
struct Kept {
    std::vector<std::vector<std::vector<bool>>> words;
    std::vector<std::vector<bool>> segments;
};

std::vector<Placed> placedIn(const TranscriptionResult& window, double from, double to) {
    std::vector<Placed> placed;
    for (std::size_t s = 0; s < window.segments.size(); ++s) {
        const auto& words = window.segments[s].words;
        for (std::size_t w = 0; w < words.size(); ++w) {
            const double middle = middleOf(words[w]);
            if (middle >= from && middle < to)
                placed.push_back({s, w, words[w].startTime, words[w].endTime, middle,
                                  WhisperHallucinationFilter::normalize(words[w].text)});
        }
    }
    return placed;
}

// The common words of two runs in order (longest common subsequence), as pairs of positions.
std::vector<std::pair<std::size_t, std::size_t>> common(const std::vector<const Placed*>& a,
                                                        const std::vector<const Placed*>& b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    std::vector<std::vector<std::size_t>> length(n + 1, std::vector<std::size_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            length[i][j] = a[i]->key == b[j]->key ? length[i + 1][j + 1] + 1
                                                   : std::max(length[i + 1][j], length[i][j + 1]);
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (a[i]->key == b[j]->key) {
            pairs.emplace_back(i++, j++);
        } else if (length[i + 1][j] >= length[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return pairs;
}

// Two runs between the same common words: what one window wrote there and the other did not.
// Words of one run heard at no time of the other's are kept; where both wrote words for the same
// moments, the window whose side of the cut holds them keeps its own.
void settleRun(const std::vector<Placed*>& a, const std::vector<Placed*>& b, double cut) {
    const auto overlapping = [](const std::vector<Placed*>& run, const std::vector<Placed*>& other) {
        std::vector<Placed*> found;
        for (Placed* p : run)
            if (std::any_of(other.begin(), other.end(), [&](const Placed* q) { return p->start < q->end && q->start < p->end; }))
                found.push_back(p);
        return found;
    };
    const std::vector<Placed*> sameA = overlapping(a, b);
    const std::vector<Placed*> sameB = overlapping(b, a);
    if (sameA.empty() || sameB.empty()) return;
    const auto before = [&](const std::vector<Placed*>& run, bool all) {
        const auto isBefore = [&](const Placed* p) { return p->middle < cut; };
        return all ? std::all_of(run.begin(), run.end(), isBefore) : std::none_of(run.begin(), run.end(), isBefore);
    };
    if (before(sameA, true) && before(sameB, true)) {
        for (Placed* p : sameB) p->kept = false;
    } else if (before(sameA, false) && before(sameB, false)) {
        for (Placed* p : sameA) p->kept = false;
    } else {
        for (Placed* p : sameA) p->kept = p->middle < cut;
        for (Placed* p : sameB) p->kept = p->middle >= cut;
    }
}

void settle(std::vector<Placed>& earlier, std::vector<Placed>& later, double cut) {
    std::vector<Placed*> a, b;
    for (Placed& p : earlier)
        if (!p.key.isEmpty()) a.push_back(&p);
    for (Placed& p : later)
        if (!p.key.isEmpty()) b.push_back(&p);
    if (a.size() > mostWordsAligned || b.size() > mostWordsAligned) {
        for (Placed* p : a) p->kept = p->middle < cut;
        for (Placed* p : b) p->kept = p->middle >= cut;
    } else {
        const std::vector<const Placed*> keysA(a.begin(), a.end());
        const std::vector<const Placed*> keysB(b.begin(), b.end());
        std::size_t i = 0, j = 0;
        for (const auto& [x, y] : common(keysA, keysB)) {
            settleRun({a.begin() + std::ptrdiff_t(i), a.begin() + std::ptrdiff_t(x)},
                      {b.begin() + std::ptrdiff_t(j), b.begin() + std::ptrdiff_t(y)}, cut);
            const bool earlierHolds = (a[x]->middle + b[y]->middle) / 2 < cut;
            a[x]->kept = earlierHolds;
            b[y]->kept = !earlierHolds;
            i = x + 1;
            j = y + 1;
        }
        settleRun({a.begin() + std::ptrdiff_t(i), a.end()}, {b.begin() + std::ptrdiff_t(j), b.end()}, cut);
    }
    // A mark follows the word before it in its window, or, first of the seam, its side of the cut.
    const auto marks = [&](std::vector<Placed>& run, bool earlierSide) {
        const Placed* before = nullptr;
        for (Placed& p : run) {
            if (!p.key.isEmpty()) {
                before = &p;
                continue;
            }
            p.kept = before ? before->kept : (p.middle < cut) == earlierSide;
        }
    };
    marks(earlier, true);
    marks(later, false);
}

// The segment with only the words that stay, its text and times theirs; false when none is left.
bool keepOnly(TranscriptionSegment& segment, const std::vector<bool>& stays) {
    if (std::find(stays.begin(), stays.end(), false) == stays.end()) return true;
    std::vector<TranscriptionWord> words;
    for (std::size_t k = 0; k < segment.words.size(); ++k)
        if (stays[k]) words.push_back(std::move(segment.words[k]));
    QString text;
    for (const TranscriptionWord& word : words) text += word.text;
    text = WhisperTranscriptSanitizer::sanitize(text);
    if (words.empty() || text.isEmpty()) return false;
    segment.startTime = words.front().startTime;
    segment.endTime = words.back().endTime;
    segment.words = std::move(words);
    segment.text = text;
    return true;
}

// The segments numbered in their order, and the text theirs.
void renumber(TranscriptionResult& result) {
    QStringList texts;
    for (TranscriptionSegment& segment : result.segments) {
        segment.id = qint64(texts.size());
        texts.append(segment.text);
    }
    result.text = WhisperTranscriptSanitizer::sanitize(texts.join(QLatin1Char(' ')));
}

} // namespace

TranscriptionResult WhisperWindowSeams::join(std::vector<TranscriptionResult> windows,
                                             const std::vector<std::optional<Seam>>& seams, double seconds) {
    Kept kept;
    for (const TranscriptionResult& window : windows) {
        kept.words.emplace_back();
        kept.segments.emplace_back(window.segments.size(), true);
        for (const TranscriptionSegment& segment : window.segments)
            kept.words.back().emplace_back(segment.words.size(), true);
    }
    for (std::size_t i = 0; i + 1 < windows.size() && i < seams.size(); ++i) {
        if (!seams[i]) continue;
        const Seam& seam = *seams[i];
        constexpr double ever = std::numeric_limits<double>::infinity();
        std::vector<Placed> earlier = placedIn(windows[i], seam.from - timedOff, ever);
        std::vector<Placed> later = placedIn(windows[i + 1], -ever, seam.to + timedOff);
        settle(earlier, later, seam.cut);
        for (const Placed& p : earlier)
            if (!p.kept) kept.words[i][p.segment][p.word] = false;
        for (const Placed& p : later)
            if (!p.kept) kept.words[i + 1][p.segment][p.word] = false;
        const auto wordless = [&](std::size_t w, bool earlierSide) {
            for (std::size_t s = 0; s < windows[w].segments.size(); ++s) {
                const TranscriptionSegment& segment = windows[w].segments[s];
                const double middle = (segment.startTime + segment.endTime) / 2;
                const bool inSeam = earlierSide ? middle >= seam.from - timedOff : middle < seam.to + timedOff;
                if (segment.words.empty() && inSeam && (middle < seam.cut) != earlierSide)
                    kept.segments[w][s] = false;
            }
        };
        wordless(i, true);
        wordless(i + 1, false);
    }

    TranscriptionResult joined;
    std::vector<TranscriptionSpan> empty;
    for (std::size_t w = 0; w < windows.size(); ++w) {
        TranscriptionResult& window = windows[w];
        if (!joined.languageCode) joined.languageCode = window.languageCode;
        empty.insert(empty.end(), window.emptySpans.begin(), window.emptySpans.end());
        for (std::size_t s = 0; s < window.segments.size(); ++s) {
            TranscriptionSegment& segment = window.segments[s];
            if (kept.segments[w][s] && keepOnly(segment, kept.words[w][s]))
                joined.segments.push_back(std::move(segment));
        }
    }
    // What the earlier window kept past the cut comes before what the later one wrote after it.
    std::stable_sort(joined.segments.begin(), joined.segments.end(),
                     [](const TranscriptionSegment& a, const TranscriptionSegment& b) { return a.startTime < b.startTime; });
    renumber(joined);
    joined.emptySpans = BatchChunkAccounting::emptySpans(std::move(empty), seconds);
    return joined;
}

void WhisperWindowSeams::joinWordsCutInTwo(TranscriptionResult& result, const std::vector<Cut>& cuts) {
    // Spoken words in the order of time, as (segment, word).
    std::vector<std::pair<std::size_t, std::size_t>> spoken;
    for (std::size_t s = 0; s < result.segments.size(); ++s)
        for (std::size_t w = 0; w < result.segments[s].words.size(); ++w)
            if (!WhisperHallucinationFilter::normalize(result.segments[s].words[w].text).isEmpty())
                spoken.emplace_back(s, w);
    const auto word = [&](std::pair<std::size_t, std::size_t> at) -> const TranscriptionWord& {
        return result.segments[at.first].words[at.second];
    };
    std::stable_sort(spoken.begin(), spoken.end(),
                     [&](auto a, auto b) { return word(a).startTime < word(b).startTime; });
    std::vector<std::vector<bool>> stays;
    for (const TranscriptionSegment& segment : result.segments) stays.emplace_back(segment.words.size(), true);
    bool changed = false;
    for (const Cut& cut : cuts) {
        // The last word on the earlier side of the cut, and the first on the later side.
        const auto after = std::find_if(spoken.begin(), spoken.end(), [&](auto at) {
            return (word(at).startTime + word(at).endTime) / 2 > cut.end;
        });
        if (after == spoken.begin() || after == spoken.end()) continue;
        const auto cutOff = *(after - 1);
        const auto whole = *after;
        if (std::abs(word(cutOff).endTime - cut.end) > touching ||
            std::abs(word(whole).startTime - cut.start) > touching ||
            WhisperHallucinationFilter::normalize(word(cutOff).text) !=
                WhisperHallucinationFilter::normalize(word(whole).text))
            continue;
        std::vector<bool>& kept = stays[cutOff.first];
        kept[cutOff.second] = false;
        const auto& words = result.segments[cutOff.first].words;
        for (std::size_t w = cutOff.second + 1;
             w < words.size() && WhisperHallucinationFilter::normalize(words[w].text).isEmpty(); ++w)
            kept[w] = false;
        changed = true;
    }
    if (!changed) return;
    std::vector<TranscriptionSegment> segments;
    for (std::size_t s = 0; s < result.segments.size(); ++s)
        if (keepOnly(result.segments[s], stays[s])) segments.push_back(std::move(result.segments[s]));
    result.segments = std::move(segments);
    renumber(result);
}

} // namespace sorvel::whisper
