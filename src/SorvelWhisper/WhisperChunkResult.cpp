#include "WhisperChunkResult.h"

#include "WhisperTextCompression.h"

#include <algorithm>
#include <limits>

namespace sorvel::whisper {
namespace {

using Token = RecognizerOutput::Token;

// The tokens of each engine segment, by the visible characters of its text.
std::vector<std::vector<Token>> shareTokens(const RecognizerOutput& output) {
    std::vector<std::vector<Token>> shares(output.segments.size());
    std::size_t next = 0;
    for (std::size_t s = 0; s < output.segments.size(); ++s) {
        const qsizetype target = WhisperChunkResult::visibleLength(output.segments[s].text);
        qsizetype taken = 0;
        while (next < output.tokens.size() && taken < target) {
            taken += WhisperChunkResult::visibleLength(output.tokens[next].text);
            shares[s].push_back(output.tokens[next++]);
        }
    }
    if (!shares.empty())
        for (; next < output.tokens.size(); ++next)
            shares.back().push_back(output.tokens[next]);
    return shares;
}

// How long a word can take to say: a fifth of a second and a little for each of its characters,
// well above any real speaker's pace.
double longestSpoken(const QString& word) {
    return 0.2 + 0.08 * double(WhisperChunkResult::visibleLength(word));
}

std::vector<WhisperChunkResult::Word> wordsOf(const std::vector<Token>& tokens, const LocalWhisperTokenizer& tokenizer,
                                              double segmentStart, double segmentEnd) {
    std::vector<int> ids;
    for (const Token& token : tokens) {
        const auto id = tokenizer.idOfText(token.text);
        if (!id || !token.start) return {};
        ids.push_back(*id);
    }
    const auto split = tokenizer.splitToWordTokens(ids);
    std::vector<WhisperChunkResult::Word> words;
    std::size_t position = 0;
    for (const auto& wordIds : split.wordTokens) {
        WhisperChunkResult::Word word;
        word.start = *tokens[position].start;
        for (std::size_t i = 0; i < wordIds.size(); ++i)
            word.text += tokens[position + i].text;
        position += wordIds.size();
        if (!words.empty()) word.start = std::max(word.start, words.back().start);
        words.push_back(std::move(word));
    }
    // Ids the split dropped (an unfinished character at the end) carry no text of their own.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i].end = i + 1 < words.size() ? words[i + 1].start : std::max(words[i].start, segmentEnd);
    // The alignment gives the first word after music, noise or a long pause that whole stretch:
    // it starts where the sound before ended, seconds early. A word starts no earlier than its
    // segment (Whisper's own timestamp) and lasts no longer than it can be said. Where the first
    // word has ended before the segment starts, the timestamp is the one astray: in quick
    // exchanges Whisper writes a segment a second, each late by most of its line.
    const bool timestampLate = !words.empty() && words.front().end < segmentStart;
    double previous = timestampLate ? -std::numeric_limits<double>::infinity() : segmentStart;
    for (WhisperChunkResult::Word& word : words) {
        word.start = std::max({word.start, previous, word.end - longestSpoken(word.text)});
        word.end = std::max(word.end, word.start);
        previous = word.start;
    }
    return words;
}

// Only when the engine gave every token of the segment one.
std::optional<double> averageLogProbability(const std::vector<Token>& tokens) {
    double sum = 0;
    for (const Token& token : tokens) {
        if (!token.logProbability) return std::nullopt;
        sum += *token.logProbability;
    }
    return tokens.empty() ? std::nullopt : std::optional<double>(sum / double(tokens.size()));
}

WhisperChunkResult::Segment makeSegment(QString text, double start, double end) {
    WhisperChunkResult::Segment segment;
    segment.text = std::move(text);
    segment.start = start;
    segment.end = end;
    return segment;
}

} // namespace

qsizetype WhisperChunkResult::visibleLength(const QString& text) {
    return std::count_if(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

WhisperChunkResult WhisperChunkResult::from(const RecognizerOutput& output,
                                            const LocalWhisperTokenizer* tokenizer, double chunkDuration,
                                            bool wordTimestamps) {
    WhisperChunkResult result;
    result.text = output.text;
    result.language = output.language;
    RecognizerOutput shaped = output;
    // A text without segment times is one segment over the whole chunk.
    if (shaped.segments.empty() && !shaped.text.trimmed().isEmpty())
        shaped.segments.push_back({0.0, chunkDuration, shaped.text});
    const auto shares = shareTokens(shaped);
    for (std::size_t s = 0; s < shaped.segments.size(); ++s) {
        const auto& engine = shaped.segments[s];
        QString text = engine.text;
        if (!shares[s].empty()) {
            text.clear();
            for (const Token& token : shares[s])
                text += token.text;
        }
        Segment segment = makeSegment(text, engine.start, engine.start + engine.duration);
        segment.averageLogProbability = averageLogProbability(shares[s]);
        segment.noSpeechProbability = output.noSpeechProbability;
        if (tokenizer && wordTimestamps) segment.words = wordsOf(shares[s], *tokenizer, segment.start, segment.end);
        QString joined;
        for (const Word& word : segment.words)
            joined += word.text;
        if (joined != segment.text)
            segment.words.clear(); // words must spell their segment exactly, or not be given
        // A segment whose timestamp went early with its first word, by more than that word can
        // take to say, or late past it, starts where the word does; it ends no earlier than its
        // last word.
        if (!segment.words.empty()) {
            const double first = segment.words.front().start;
            if (first - segment.start > longestSpoken(segment.words.front().text) || first < segment.start)
                segment.start = first;
            segment.end = std::max(segment.end, segment.words.back().end);
        }
        result.segments.push_back(std::move(segment));
    }
    // Whisper checks a decode's whole text, and each of its segments carries that ratio: a loop
    // shared out to short segments compresses as one text, not as each of them alone.
    QString decoded;
    for (const Segment& segment : result.segments)
        decoded += segment.text;
    const double ratio = WhisperTextCompression::compressionRatio(decoded);
    for (Segment& segment : result.segments)
        segment.compressionRatio = ratio;
    return result;
}

} // namespace sorvel::whisper
