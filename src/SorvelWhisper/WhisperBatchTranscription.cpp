#include "WhisperBatchTranscription.h"

#include "AudioDecoder.h"
#include "BatchChunkAccounting.h"
#include "LocalWhisperTokenizer.h"
#include "PackedSpeech.h"
#include "SorvelStorage/SorvelError.h"
#include "WhisperChunkRecognition.h"
#include "WhisperError.h"
#include "WhisperHallucinationFilter.h"
#include "WhisperJournal.h"
#include "WhisperRecognizer.h"
#include "WhisperTranscriptSanitizer.h"
#include "WhisperWindowSeams.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

namespace sorvel::whisper {
namespace {

constexpr double rate = AudioDecoder::sampleRate;
using Edge = PackedSpeech::Edge;

// A chunk's place on the packed samples, in seconds.
struct ChunkTime {
    double start;
    double duration;

    [[nodiscard]] double map(double t) const {
        if (std::isnan(t) || t == INFINITY) return start + duration;
        if (t == -INFINITY) return start;
        return start + std::clamp(t, 0.0, duration);
    }
};

// A word, and the stretch of the recording it was placed in.
struct PlacedWord {
    std::size_t stretch;
    TranscriptionWord word;
};

std::vector<PlacedWord> placedWords(const WhisperChunkResult::Segment& segment, const ChunkTime& time,
                                    const PackedSpeech& packing) {
    std::vector<PlacedWord> words;
    for (const auto& word : segment.words) {
        if (!std::isfinite(word.start) || !std::isfinite(word.end) || word.end < word.start || word.text.isEmpty())
            continue;
        const double start = time.map(word.start);
        const double end = time.map(word.end);
        const std::size_t stretch = packing.mostOf(start, end);
        words.push_back({stretch, {word.text, packing.toRecording(start, stretch), packing.toRecording(end, stretch)}});
    }
    return words;
}

// A segment's parts on the recording's clock: one per stretch its words lie in.
struct SegmentPart {
    QString text;
    double start;
    double end;
    std::vector<TranscriptionWord> words;
};

std::vector<SegmentPart> partsOf(const WhisperChunkResult::Segment& segment, const ChunkTime& time,
                                 const PackedSpeech& packing) {
    const double start = time.map(segment.start);
    const double end = time.map(segment.end);
    std::vector<PlacedWord> placed = placedWords(segment, time, packing);
    const std::size_t first = packing.stretchAt(start, Edge::start);
    const std::size_t last = std::max(packing.stretchAt(end, Edge::end), first);
    const auto wordsOnly = [](std::vector<PlacedWord>::const_iterator from, std::vector<PlacedWord>::const_iterator to) {
        std::vector<TranscriptionWord> words;
        for (auto it = from; it != to; ++it)
            words.push_back(it->word);
        return words;
    };
    if (first == last || placed.empty()) {
        const std::size_t stretch = first == last ? first : packing.mostOf(start, end);
        return {{segment.text, packing.toRecording(start, stretch), packing.toRecording(end, stretch),
                 wordsOnly(placed.begin(), placed.end())}};
    }
    // Words keep their order, so the words of one stretch follow each other.
    std::vector<SegmentPart> parts;
    for (auto from = placed.begin(); from != placed.end();) {
        const std::size_t stretch = from->stretch;
        const auto to = std::find_if(from, placed.end(), [&](const PlacedWord& w) { return w.stretch != stretch; });
        SegmentPart part{QString(), 0, 0, wordsOnly(from, to)};
        for (const TranscriptionWord& word : part.words)
            part.text += word.text;
        part.start = std::min(packing.toRecording(start, stretch), part.words.front().startTime);
        part.end = std::max(packing.toRecording(end, stretch), part.words.back().endTime);
        parts.push_back(std::move(part));
        from = to;
    }
    return parts;
}

bool within(double t, const std::vector<TranscriptionSpan>& spans) {
    return std::any_of(spans.begin(), spans.end(),
                       [t](const TranscriptionSpan& span) { return t >= span.start && t < span.end; });
}

// A segment's text and times made again from the words it keeps.
void spellByWords(TranscriptionSegment& segment) {
    segment.text.clear();
    for (const TranscriptionWord& word : segment.words)
        segment.text += word.text;
    segment.startTime = segment.words.front().startTime;
    segment.endTime = segment.words.back().endTime;
}

bool isSpoken(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// The segment with only its words whose middle lies where its source is to be heard, its text
// theirs; false when none is left. A segment without words goes by its own middle.
bool keepWordsWhereHeard(TranscriptionSegment& segment, const std::vector<TranscriptionSpan>& onlyIn,
                         const std::vector<TranscriptionSpan>& notIn) {
    if (onlyIn.empty() && notIn.empty()) return true;
    const auto heard = [&](double from, double to) {
        const double middle = (from + to) / 2;
        return (onlyIn.empty() || within(middle, onlyIn)) && !within(middle, notIn);
    };
    if (segment.words.empty()) return heard(segment.startTime, segment.endTime);
    const std::size_t before = segment.words.size();
    std::erase_if(segment.words,
                  [&](const TranscriptionWord& word) { return !heard(word.startTime, word.endTime); });
    if (segment.words.empty()) return false;
    if (segment.words.size() != before) spellByWords(segment);
    return true;
}

// A segment cut where its words pass from one of its source's lines to the next, or a place it
// gave way to another source lies between them, each part timed by its words: a track's segment
// may hold two of its lines, and the mix's keeps its words either side of a place it gave way, so
// what the other source wrote between would come after both.
std::vector<TranscriptionSegment> linesOf(TranscriptionSegment segment, const std::vector<TranscriptionSpan>& lines,
                                          const std::vector<TranscriptionSpan>& gaveWay) {
    const auto placeOf = [&](const TranscriptionWord& word) {
        const double middle = (word.startTime + word.endTime) / 2;
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const TranscriptionSpan& span) {
            return middle >= span.start && middle < span.end;
        });
        const auto before = std::count_if(gaveWay.begin(), gaveWay.end(),
                                          [&](const TranscriptionSpan& span) { return span.end <= middle; });
        return std::pair{line - lines.begin(), before};
    };
    std::vector<TranscriptionSegment> cut;
    for (std::size_t i = 0; i < segment.words.size(); ++i) {
        if (cut.empty() || placeOf(segment.words[i]) != placeOf(segment.words[i - 1])) {
            cut.push_back(segment);
            cut.back().words.clear();
            cut.back().text.clear();
            cut.back().startTime = segment.words[i].startTime;
        }
        cut.back().words.push_back(segment.words[i]);
        cut.back().text += segment.words[i].text;
        cut.back().endTime = segment.words[i].endTime;
    }
    if (cut.size() <= 1) return {std::move(segment)};
    return cut;
}

// Track segments cut where they answer the other track: at the first pause after a line of the
// other track's, begun within the segment, has ended. What follows was said after that line and
// is written after it; as one segment ordered by its start it came before it ("…for the
// partners," / "the one in Spain and Italy" / "Sorry, which price list do you mean?"). A line
// shorter than answeredLineSeconds is a word of assent said over ours, and ours goes on; a pause
// shorter than answerPauseSeconds is a word's gap, and the words after it go on the line.
constexpr double answeredLineSeconds = 1.0;
constexpr double answerPauseSeconds = 0.15;

std::vector<TranscriptionSegment> cutAtAnswers(std::vector<TranscriptionSegment> segments) {
    struct Line {
        QString track;
        double start = 0;
        double end = 0;
    };
    std::vector<Line> lines;
    for (const TranscriptionSegment& segment : segments)
        if (segment.track && segment.endTime - segment.startTime >= answeredLineSeconds)
            lines.push_back({*segment.track, segment.startTime, segment.endTime});
    // The earliest end of another track's line begun within (from, to) and ended before `to`.
    const auto answered = [&](const QString& track, double from, double to) {
        std::optional<double> end;
        for (const Line& line : lines)
            if (line.track != track && line.start > from && line.end < to && (!end || line.end < *end))
                end = line.end;
        return end;
    };
    std::vector<TranscriptionSegment> cut;
    for (TranscriptionSegment& segment : segments) {
        while (segment.track && segment.words.size() > 1) {
            const auto after = answered(*segment.track, segment.startTime, segment.endTime);
            if (!after) break;
            std::optional<std::size_t> at;
            std::optional<double> spokenEnd;
            for (std::size_t i = 0; i < segment.words.size() && !at; ++i) {
                const TranscriptionWord& word = segment.words[i];
                if (!isSpoken(word.text)) continue;
                if (spokenEnd && word.startTime > *after && word.startTime - *spokenEnd >= answerPauseSeconds) at = i;
                spokenEnd = word.endTime;
            }
            if (!at) break;
            TranscriptionSegment rest = segment;
            rest.words.assign(segment.words.begin() + qsizetype(*at), segment.words.end());
            segment.words.resize(*at);
            spellByWords(segment);
            spellByWords(rest);
            cut.push_back(std::move(segment));
            segment = std::move(rest);
        }
        cut.push_back(std::move(segment));
    }
    return cut;
}

// A chunk's result is that of the pieces it was decoded in, each mapped from its own start.
using Pieces = std::vector<std::pair<AudioChunk, WhisperChunkResult>>;

// Speech at a cut that neither window beside it wrote, decoded again on its own.
struct Gap {
    std::size_t stream = 0;
    std::size_t window = 0; // the later of the two
    // What is decoded, and the stretch between the two windows' words that it fills, in packed
    // seconds: its words elsewhere, where a window wrote, would be that window's words again or
    // made up over a breath.
    AudioChunk chunk;
    double from = 0;
    double to = 0;
    Pieces pieces;
};

struct Window {
    AudioChunk chunk;
    bool speech = true;
    Pieces pieces;
    std::optional<Gap> gapBefore;
};

// Seconds between two windows' words, over their cut, that may hide a word or two: Whisper
// leaves out the words it hears cut off at a window's end ("…on Tuesday." / "of March…") and may
// leave out the first words after a window's start.
constexpr double shortestGap = 0.5;

// Whether a stretch between two windows' words holds a word: two frames (0.2 s) louder than
// four times the quiet about the cut (its tenth-softest frame within ten seconds) and than
// quietestWord. A word fades at its end below the level the chunker cuts by ("the 14th" at RMS
// 0.010–0.032 where that level is 0.02); a room's noise raises the quiet with it.
constexpr float quietestWord = 0.005f;

// Where the first such word starts in the stretch; nothing when it holds none.
std::optional<std::size_t> wordIn(std::span<const float> packed, std::size_t from, std::size_t to, std::size_t cut) {
    constexpr std::size_t frame = 1600;
    const auto levels = [&](std::size_t begin, std::size_t end) {
        std::vector<float> found;
        for (std::size_t i = begin; i + frame <= end; i += frame)
            found.push_back(EnergyVoiceActivityDetector::rms(packed.subspan(i, frame)));
        return found;
    };
    const std::size_t around = std::size_t(10 * rate);
    std::vector<float> near = levels(cut > around ? cut - around : 0, std::min(packed.size(), cut + around));
    if (near.empty()) return std::nullopt;
    std::nth_element(near.begin(), near.begin() + std::ptrdiff_t(near.size() / 10), near.end());
    const float threshold = std::max(quietestWord, 4 * near[near.size() / 10]);
    int run = 0;
    std::size_t at = from;
    for (const float level : levels(from, to)) {
        run = level > threshold ? run + 1 : 0;
        if (run >= 2) return at - frame;
        at += frame;
    }
    return std::nullopt;
}

// In packed seconds: where a window's first word starts and the segment holding it ends, and
// where its last word ends.
struct WordEdges {
    std::optional<double> firstStart;
    double firstSegmentEnd = 0;
    std::optional<double> lastEnd;
};

WordEdges wordEdges(const Pieces& pieces) {
    WordEdges edges;
    for (const auto& [piece, result] : pieces) {
        const double offset = double(piece.seekOffset) / rate;
        for (const auto& segment : result.segments)
            for (const auto& word : segment.words) {
                if (!isSpoken(word.text))
                    continue;
                if (!edges.firstStart || offset + word.start < *edges.firstStart) {
                    edges.firstStart = offset + word.start;
                    edges.firstSegmentEnd = offset + segment.end;
                }
                edges.lastEnd = std::max(edges.lastEnd.value_or(0.0), offset + word.end);
            }
    }
    return edges;
}

// Where speech between the earlier window's last word and the later one's first went unwritten:
// the gap, heard from that last word to the end of the later window's first segment so that its
// words come with the sentence they begin.
std::optional<Gap> gapAt(const Window& earlier, const Window& later, std::span<const float> packed) {
    // A decode that looped has no word times to go by.
    const auto looped = [](const Window& window) {
        return std::any_of(window.pieces.begin(), window.pieces.end(), [](const auto& piece) {
            return std::any_of(piece.second.segments.begin(), piece.second.segments.end(), [](const auto& segment) {
                return segment.compressionRatio &&
                       *segment.compressionRatio > WhisperHallucinationFilter::maximumCompressionRatio;
            });
        });
    };
    if (looped(earlier) || looped(later)) return std::nullopt;
    const WordEdges before = wordEdges(earlier.pieces);
    const WordEdges after = wordEdges(later.pieces);
    if (!before.lastEnd || !after.firstStart) return std::nullopt;
    const double cut = double(later.chunk.seekOffset) / rate;
    const double from = std::min(*before.lastEnd, cut);
    const double to = std::max(*after.firstStart, cut);
    if (to - from < shortestGap) return std::nullopt;
    const auto sample = [&](double seconds) {
        return std::min(packed.size(), std::size_t(std::max(0.0, seconds) * rate));
    };
    const std::optional<std::size_t> start =
        WhisperBatchTranscription::gapStart(packed, sample(*before.lastEnd), sample(from), sample(to), sample(cut));
    if (!start) return std::nullopt;
    const std::size_t end = std::min(sample(std::max(after.firstSegmentEnd, cut + 1.0)),
                                     *start + WhisperBatchTranscription::windowLength);
    if (end <= *start) return std::nullopt;
    return Gap{0, 0, AudioChunk{*start, end - *start}, from, to, {}};
}

// The gaps decoded on as many lanes as the windows were.
template <typename Decode>
void decodeGaps(std::vector<Gap>& gaps, const Decode& decode, int lanes) {
    std::atomic<std::size_t> next = 0;
    std::mutex mutex;
    std::exception_ptr failure;
    const auto lane = [&] {
        for (std::size_t i; (i = next++) < gaps.size();) {
            try {
                gaps[i].pieces = decode(gaps[i]);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    {
        std::vector<std::jthread> threads;
        for (int i = 1; i < std::min(lanes, int(gaps.size())); ++i)
            threads.emplace_back(lane);
        lane();
    }
    if (failure) std::rethrow_exception(failure);
}

TranscriptionResult assembled(Pieces& pieces, std::size_t sampleCount, const PackedSpeech& packing) {
    std::vector<AudioChunk> chunks;
    std::vector<std::vector<WhisperChunkResult>> results;
    for (auto& [piece, result] : pieces) {
        chunks.push_back(piece);
        results.push_back({std::move(result)});
    }
    return WhisperBatchTranscription::assemble(chunks, results, sampleCount, packing);
}

// A stream's windows in one result; where a gap was decoded again, it is joined to the windows
// either side of it over the stretches it shares with them.
TranscriptionResult joined(std::vector<Window> windows, std::size_t sampleCount, const PackedSpeech& packing) {
    const auto start = [&](std::size_t sample) { return packing.toRecording(double(sample) / rate, Edge::start); };
    const auto end = [&](std::size_t sample) { return packing.toRecording(double(sample) / rate, Edge::end); };
    // The cuts no gap was decoded over, where a word cut in two may be written by both windows.
    std::vector<WhisperWindowSeams::Cut> cuts;
    for (std::size_t w = 1; w < windows.size(); ++w)
        if (!windows[w].gapBefore)
            cuts.push_back({end(windows[w].chunk.seekOffset), start(windows[w].chunk.seekOffset)});
    if (std::none_of(windows.begin(), windows.end(), [](const Window& w) { return w.gapBefore.has_value(); })) {
        Pieces all;
        for (Window& window : windows)
            std::move(window.pieces.begin(), window.pieces.end(), std::back_inserter(all));
        TranscriptionResult result = assembled(all, sampleCount, packing);
        WhisperWindowSeams::joinWordsCutInTwo(result, cuts);
        return result;
    }
    std::vector<TranscriptionResult> parts;
    std::vector<std::optional<WhisperWindowSeams::Seam>> seams;
    for (std::size_t w = 0; w < windows.size(); ++w) {
        Window& window = windows[w];
        if (w > 0 && window.gapBefore) {
            const AudioChunk& gap = window.gapBefore->chunk;
            // A gap heard from after the cut shares nothing with the window before it.
            if (gap.seekOffset < window.chunk.seekOffset)
                seams.push_back(WhisperWindowSeams::Seam{start(gap.seekOffset), start(gap.seekOffset), end(window.chunk.seekOffset)});
            else
                seams.emplace_back();
            TranscriptionResult filled = assembled(window.gapBefore->pieces, sampleCount, packing);
            const std::vector<TranscriptionSpan> fills{{packing.toRecording(window.gapBefore->from, Edge::start),
                                                        packing.toRecording(window.gapBefore->to, Edge::end)}};
            std::erase_if(filled.segments, [&](TranscriptionSegment& segment) {
                return segment.words.empty() || !keepWordsWhereHeard(segment, fills, {});
            });
            parts.push_back(std::move(filled));
            seams.push_back(WhisperWindowSeams::Seam{start(window.chunk.seekOffset), start(window.chunk.seekOffset),
                                                     end(gap.seekOffset + gap.length)});
        } else if (w > 0) {
            seams.emplace_back();
        }
        parts.push_back(assembled(window.pieces, sampleCount, packing));
    }
    TranscriptionResult result = WhisperWindowSeams::join(std::move(parts), seams, double(sampleCount) / rate);
    WhisperWindowSeams::joinWordsCutInTwo(result, cuts);
    return result;
}

// What the lanes share while a file's chunks are decoded side by side.
template <typename Outcome>
struct Lanes {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;
    std::size_t done = 0;
    int running = 0;
    std::vector<std::optional<Outcome>> outcomes;
    std::exception_ptr failure;
};

} // namespace

std::vector<AudioChunk> WhisperBatchTranscription::chunk(std::span<const float> samples, std::size_t window) {
    if (samples.size() <= window) return {AudioChunk{0, samples.size()}};
    return VoiceActivityChunker().chunkAll(samples, window);
}

PackedSpeech WhisperBatchTranscription::packingOf(std::span<const float> samples) {
    if (samples.size() <= windowLength) return PackedSpeech::whole(samples.size());
    PackedSpeech packed = PackedSpeech::of(samples);
    if (packed.stretches().empty()) return packed; // nobody spoke
    const VoiceActivityChunker chunker;
    const auto windowsWithSpeech = [&](std::span<const float> laid) {
        std::size_t count = 0;
        for (const AudioChunk& c : chunk(laid))
            count += chunker.holdsSpeech(laid.subspan(c.seekOffset, c.length)) ? 1 : 0;
        return count;
    };
    const std::vector<float> packedSamples = packed.samples(samples);
    if (windowsWithSpeech(packedSamples) < windowsWithSpeech(samples)) return packed;
    return PackedSpeech::whole(samples.size());
}

std::optional<std::size_t> WhisperBatchTranscription::gapStart(std::span<const float> samples, std::size_t lastWordEnd,
                                                              std::size_t from, std::size_t to, std::size_t cut) {
    const std::optional<std::size_t> word = wordIn(samples, from, to, cut);
    if (!word) return std::nullopt;
    // Heard from the earlier window's last word, that word's tail and the pause came first, and a
    // line 0.96 s in was left out again.
    const auto lead = std::size_t(WhisperRecognizer::quietBeforeVoice * rate);
    return std::max(lastWordEnd, *word > lead ? *word - lead : 0);
}

WhisperBatchTranscription::Sources& WhisperBatchTranscription::sources() {
    static Sources given;
    return given;
}

TranscriptionResult WhisperBatchTranscription::run(const QString& audioFilePath,
                                                   const WhisperRecognizer& recognizer,
                                                   const LocalWhisperTokenizer* tokenizer,
                                                   const WhisperDecodingOptions& options,
                                                   const Progress& progress, const std::stop_token& stop,
                                                   const Regauge& regauge) {
    std::vector<float> samples;
    try {
        samples = AudioDecoder::decode(audioFilePath);
    } catch (const ForeignError&) {
        // Damaged or not audio at all: the file's own fault, which no engine state explains.
        throw WhisperError::unsupportedAudio(audioFilePath);
    }
    const std::size_t sampleCount = samples.size();
    // What is decoded: the file's speech, or each side of a call from the sound that holds it.
    struct Stream {
        std::optional<QString> track;
        std::vector<float> packed;
        PackedSpeech packing;
        std::vector<AudioChunk> chunks;
        std::vector<TranscriptionSpan> wordsOnlyIn;
        std::vector<TranscriptionSpan> wordsNotIn;
    };
    std::vector<Stream> streams;
    std::optional<std::vector<Source>> given = sources() ? sources()(audioFilePath, samples) : std::nullopt;
    if (given) {
        for (Source& source : *given) {
            PackedSpeech packing(source.spans);
            std::vector<float> packed = packing.samples(source.samples);
            source.samples = {};
            std::vector<AudioChunk> chunks = packed.empty() ? std::vector<AudioChunk>() : chunk(packed);
            streams.push_back({source.track, std::move(packed), std::move(packing), std::move(chunks),
                               std::move(source.wordsOnlyIn), std::move(source.wordsNotIn)});
        }
        samples = {};
    } else {
        PackedSpeech packing = packingOf(samples);
        if (!packing.cutsNothing(sampleCount)) samples = packing.samples(samples);
        std::vector<AudioChunk> chunks = samples.empty() ? std::vector<AudioChunk>() : chunk(samples);
        streams.push_back({std::nullopt, std::move(samples), std::move(packing), std::move(chunks), {}, {}});
    }
    // Every stream's chunks in one line, each with its stream.
    std::vector<std::pair<std::size_t, AudioChunk>> chunks;
    for (std::size_t s = 0; s < streams.size(); ++s)
        for (const AudioChunk& c : streams[s].chunks)
            chunks.emplace_back(s, c);
    if (stop.stop_requested()) throw CancellationError();
    if (chunks.empty()) {
        // Nobody spoke: nothing to decode.
        if (progress) progress(1.0);
        return assemble({}, {}, sampleCount,
                        streams.empty() ? PackedSpeech::whole(0) : streams.front().packing);
    }
    using Outcome = BatchChunkAccounting::Outcome<Pieces>;
    // A stretch with no voiced frame has nothing to say: no pass for it.
    std::vector<bool> speech(chunks.size(), true);
    if (chunks.size() > 1) {
        const VoiceActivityChunker chunker;
        for (std::size_t k = 0; k < chunks.size(); ++k)
            speech[k] =
                chunker.holdsSpeech(std::span(streams[chunks[k].first].packed)
                                        .subspan(chunks[k].second.seekOffset, chunks[k].second.length));
    }
    std::size_t speechLeft = std::size_t(std::count(speech.begin(), speech.end(), true));
    std::vector<std::unique_ptr<WhisperChunkRecognition>> recognitions;
    for (std::size_t s = 0; s < streams.size(); ++s) {
        recognitions.push_back(std::make_unique<WhisperChunkRecognition>(recognizer));
        recognitions.back()->setFileEndsWithLastChunk(true);
        recognitions.back()->setWholeWindows(recognizer.hearsWholeWindows());
    }
    // Every recognizer handed over stays until the end: a lane may still decode on an earlier one.
    std::vector<std::shared_ptr<const WhisperRecognizer>> regauged;
    const WhisperRecognizer* current = &recognizer;
    bool decodedOne = false;

    Lanes<Outcome> lanes;
    lanes.outcomes.resize(chunks.size());
    const auto decodeChunk = [&](std::size_t k, const WhisperRecognizer& on) -> Outcome {
        try {
            Pieces pieces;
            const auto& [s, c] = chunks[k];
            for (const auto& piece : speech[k] ? recognitions[s]->recognise(streams[s].packed, c, on)
                                               : std::vector<WhisperChunkRecognition::Piece>())
                pieces.emplace_back(piece.chunk, WhisperChunkResult::from(piece.output, tokenizer,
                                                                          double(piece.chunk.length) / rate,
                                                                          options.wordTimestamps));
            return Outcome(std::move(pieces));
        } catch (...) {
            return Outcome(std::current_exception());
        }
    };
    // Takes the next chunk in the recording's order and the recognizer to decode it on; none once
    // all are taken, the file is stopped or the regauging failed.
    const auto take = [&]() -> std::optional<std::pair<std::size_t, const WhisperRecognizer*>> {
        if (lanes.next >= chunks.size() || stop.stop_requested() || lanes.failure) return std::nullopt;
        const std::size_t k = lanes.next++;
        if (speech[k] && decodedOne && regauge) {
            try {
                if (auto other = regauge(*current, speechLeft)) {
                    regauged.push_back(std::move(other));
                    current = regauged.back().get();
                }
            } catch (...) {
                lanes.failure = std::current_exception();
                return std::nullopt;
            }
        }
        if (speech[k]) {
            decodedOne = true;
            --speechLeft;
        }
        return std::pair(k, current);
    };
    const auto lane = [&] {
        for (;;) {
            std::optional<std::pair<std::size_t, const WhisperRecognizer*>> next;
            {
                const std::lock_guard lock(lanes.mutex);
                next = take();
                if (!next) {
                    --lanes.running;
                    lanes.changed.notify_all();
                    return;
                }
            }
            Outcome outcome = decodeChunk(next->first, *next->second);
            {
                const std::lock_guard lock(lanes.mutex);
                lanes.outcomes[next->first] = std::move(outcome);
                ++lanes.done;
            }
            lanes.changed.notify_all();
        }
    };
    // Once stopped, the chunks still in an engine end unreported, as if never begun.
    const auto report = [&](std::size_t done) {
        if (progress && !stop.stop_requested()) progress(std::clamp(double(done) / double(chunks.size()), 0.0, 1.0));
    };
    const int laneCount = std::clamp(recognizer.lanes(), 1, int(chunks.size()));
    if (laneCount == 1) {
        // One lane runs here, reporting after each chunk as it has always done.
        for (;;) {
            const auto next = take();
            if (!next) break;
            lanes.outcomes[next->first] = decodeChunk(next->first, *next->second);
            report(++lanes.done);
        }
    } else {
        lanes.running = laneCount;
        std::vector<std::jthread> threads;
        for (int i = 0; i < laneCount; ++i)
            threads.emplace_back(lane);
        std::unique_lock lock(lanes.mutex);
        for (std::size_t reported = 0;;) {
            lanes.changed.wait(lock, [&] { return lanes.done > reported || lanes.running == 0; });
            while (reported < lanes.done) {
                const std::size_t done = ++reported;
                lock.unlock();
                std::exception_ptr failed;
                try {
                    report(done);
                } catch (...) {
                    failed = std::current_exception();
                }
                lock.lock();
                // The lanes take no further chunk once the file has failed.
                if (failed && !lanes.failure) lanes.failure = failed;
            }
            if (lanes.running == 0) break;
        }
    }
    if (lanes.failure) std::rethrow_exception(lanes.failure);
    if (stop.stop_requested()) throw CancellationError();
    std::vector<Outcome> outcomes;
    for (auto& outcome : lanes.outcomes)
        if (outcome) outcomes.push_back(std::move(*outcome));
    // Each stream's windows in the recording's order, with the gaps at their cuts decoded again.
    std::vector<std::vector<Window>> windows(streams.size());
    std::size_t k = 0;
    for (auto& chunkPieces : BatchChunkAccounting::collect(std::move(outcomes), chunks.size())) {
        windows[chunks[k].first].push_back({chunks[k].second, speech[k], std::move(chunkPieces), {}});
        ++k;
    }
    std::vector<Gap> gaps;
    std::size_t seams = 0;
    for (std::size_t s = 0; s < streams.size(); ++s)
        for (std::size_t w = 1; w < windows[s].size(); ++w)
            if (windows[s][w - 1].speech && windows[s][w].speech) {
                ++seams;
                if (auto gap = gapAt(windows[s][w - 1], windows[s][w], streams[s].packed)) {
                    gap->stream = s;
                    gap->window = w;
                    gaps.push_back(std::move(*gap));
                }
            }
    // Counted apart: the journal's windows are the file's own.
    WhisperChunkRecognition gapRecognition(*current);
    gapRecognition.setWholeWindows(current->hearsWholeWindows());
    decodeGaps(gaps, [&](const Gap& gap) {
        Pieces pieces;
        for (const auto& piece : gapRecognition.recognise(streams[gap.stream].packed, gap.chunk, *current))
            pieces.emplace_back(piece.chunk, WhisperChunkResult::from(piece.output, tokenizer, double(piece.chunk.length) / rate,
                                                                      options.wordTimestamps));
        return pieces;
    }, laneCount);
    if (stop.stop_requested()) throw CancellationError();
    for (Gap& gap : gaps) windows[gap.stream][gap.window].gapBefore = std::move(gap);
    if (!gaps.empty())
        WhisperJournal::write(QStringLiteral("распознавание: речь у стыка окон, не написанная ни одним, распознана ещё раз "
                                             "в %1 из %2 стыков")
                                  .arg(gaps.size())
                                  .arg(seams));
    if (!given) {
        recognitions.front()->journal(&streams.front().packing);
        return joined(std::move(windows.front()), sampleCount, streams.front().packing);
    }
    std::vector<Decoded> decoded;
    for (std::size_t s = 0; s < streams.size(); ++s) {
        recognitions[s]->journal(&streams[s].packing);
        decoded.push_back({streams[s].track, joined(std::move(windows[s]), sampleCount, streams[s].packing),
                           std::move(streams[s].wordsOnlyIn), std::move(streams[s].wordsNotIn)});
    }
    return merge(std::move(decoded), double(sampleCount) / rate);
}

TranscriptionResult WhisperBatchTranscription::merge(std::vector<Decoded> decoded, double seconds) {
    // The places where a source may give way, joined where they touch, each judged whole.
    std::vector<TranscriptionSpan> places;
    for (const Decoded& source : decoded)
        places.insert(places.end(), source.wordsNotIn.begin(), source.wordsNotIn.end());
    const std::vector<TranscriptionSpan> joined = BatchChunkAccounting::emptySpans(std::move(places), seconds);
    const auto middleOf = [](double from, double to) { return (from + to) / 2; };
    const auto heardBy = [](const Decoded& source, double middle) {
        return (source.wordsOnlyIn.empty() || within(middle, source.wordsOnlyIn)) &&
               !within(middle, source.wordsNotIn);
    };
    // Per place: the words of the sources that yield there, and of those that hold it. A mark is
    // no word: Whisper writes «.» and «,» as words of their own.
    std::vector<TranscriptionSpan> yielded;
    for (const TranscriptionSpan& place : joined) {
        const std::vector<TranscriptionSpan> here{place};
        int yielding = 0, holding = 0;
        bool looped = false;
        for (const Decoded& source : decoded) {
            const bool yields = std::any_of(
                source.wordsNotIn.begin(), source.wordsNotIn.end(),
                [&](const TranscriptionSpan& s) { return s.start < place.end && s.end > place.start; });
            for (const TranscriptionSegment& segment : source.result.segments) {
                int words = 0;
                const auto count = [&](double from, double to) {
                    const double middle = middleOf(from, to);
                    if (within(middle, here) && (yields || heardBy(source, middle))) ++words;
                };
                if (segment.words.empty()) count(segment.startTime, segment.endTime);
                for (const TranscriptionWord& word : segment.words)
                    if (isSpoken(word.text)) count(word.startTime, word.endTime);
                (yields ? yielding : holding) += words;
                looped = looped ||
                         (!yields && words > 0 && segment.compressionRatio &&
                          *segment.compressionRatio > WhisperHallucinationFilter::maximumCompressionRatio);
            }
        }
        if (holding >= yielding && !looped) yielded.push_back(place);
    }
    if (!joined.empty())
        WhisperJournal::write(
            QStringLiteral("распознавание: где стороны говорили разом, строки взяты из своих дорожек "
                           "в %1 из %2 мест, в остальных смешанная дорожка написала больше слов")
                .arg(yielded.size())
                .arg(joined.size()));
    // Each source's words where it is heard: a source yields only the places it lost, and the
    // sources that would have held a place it kept hold nothing there.
    TranscriptionResult merged;
    for (Decoded& source : decoded) {
        if (!merged.languageCode) merged.languageCode = source.result.languageCode;
        std::vector<TranscriptionSpan> onlyIn, notIn;
        if (source.wordsNotIn.empty()) {
            for (const TranscriptionSpan& span : source.wordsOnlyIn)
                if (within(middleOf(span.start, span.end), yielded)) onlyIn.push_back(span);
            if (onlyIn.empty() && !source.wordsOnlyIn.empty()) continue;
        } else {
            notIn = yielded;
            onlyIn = source.wordsOnlyIn;
        }
        for (TranscriptionSegment& segment : source.result.segments) {
            if (!keepWordsWhereHeard(segment, onlyIn, notIn)) continue;
            segment.track = source.track;
            for (TranscriptionSegment& line : linesOf(std::move(segment), onlyIn, notIn))
                merged.segments.push_back(std::move(line));
        }
        merged.emptySpans.insert(merged.emptySpans.end(), source.result.emptySpans.begin(),
                                 source.result.emptySpans.end());
    }
    merged.segments = cutAtAnswers(std::move(merged.segments));
    std::stable_sort(merged.segments.begin(), merged.segments.end(),
                     [](const TranscriptionSegment& a, const TranscriptionSegment& b) {
                         return a.startTime < b.startTime;
                     });
    merged.emptySpans = BatchChunkAccounting::emptySpans(std::move(merged.emptySpans), seconds);
    QStringList texts;
    for (TranscriptionSegment& segment : merged.segments) {
        segment.id = qint64(texts.size());
        texts.append(segment.text);
    }
    merged.text = WhisperTranscriptSanitizer::sanitize(texts.join(QLatin1Char(' ')));
    return merged;
}

TranscriptionResult
WhisperBatchTranscription::assemble(const std::vector<AudioChunk>& chunks,
                                    const std::vector<std::vector<WhisperChunkResult>>& results,
                                    std::size_t sampleCount) {
    return assemble(chunks, results, sampleCount, PackedSpeech::whole(sampleCount));
}

TranscriptionResult
WhisperBatchTranscription::assemble(const std::vector<AudioChunk>& chunks,
                                    const std::vector<std::vector<WhisperChunkResult>>& results,
                                    std::size_t sampleCount, const PackedSpeech& packing) {
    TranscriptionResult result;
    QStringList texts;
    std::vector<TranscriptionSpan> empty;
    for (std::size_t k = 0; k < chunks.size() && k < results.size(); ++k) {
        const ChunkTime time{double(chunks[k].seekOffset) / rate, double(chunks[k].length) / rate};
        for (const WhisperChunkResult& chunkResult : results[k]) {
            texts.append(chunkResult.text);
            if (!result.languageCode && !chunkResult.language.isEmpty())
                result.languageCode = chunkResult.language;
            for (const auto& segment : chunkResult.segments) {
                for (SegmentPart& part : partsOf(segment, time, packing)) {
                    const QString text = WhisperTranscriptSanitizer::sanitize(part.text);
                    if (text.isEmpty()) {
                        empty.push_back({part.start, part.end});
                        continue;
                    }
                    // A part keeps its decode's ratio: the decode failed or passed as a whole.
                    result.segments.push_back({qint64(result.segments.size()), part.start, part.end, text,
                                               std::move(part.words), segment.averageLogProbability,
                                               segment.noSpeechProbability, segment.compressionRatio});
                }
            }
        }
    }
    result.text = WhisperTranscriptSanitizer::sanitize(texts.join(QLatin1Char('\n')));
    if (result.text.isEmpty()) {
        QStringList segmentTexts;
        for (const auto& segment : result.segments)
            segmentTexts.append(segment.text);
        result.text = segmentTexts.join(QLatin1Char(' '));
    }
    result.emptySpans = BatchChunkAccounting::emptySpans(std::move(empty), double(sampleCount) / rate);
    return result;
}

} // namespace sorvel::whisper
