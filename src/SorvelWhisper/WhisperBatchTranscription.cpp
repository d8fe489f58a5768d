#include "WhisperBatchTranscription.h"

#include "AudioDecoder.h"
#include "BatchChunkAccounting.h"
#include "LocalWhisperTokenizer.h"
#include "WhisperChunkRecognition.h"
#include "WhisperError.h"
#include "WhisperRecognizer.h"
#include "WhisperTranscriptSanitizer.h"
#include "SorvelStorage/SorvelError.h"

#include <algorithm>
#include <cmath>

namespace sorvel::whisper {
namespace {

constexpr double rate = AudioDecoder::sampleRate;

struct ChunkTime {
    double start;
    double duration;

    [[nodiscard]] double map(double t) const {
        if (std::isnan(t) || t == INFINITY) return start + duration;
        if (t == -INFINITY) return start;
        return start + std::clamp(t, 0.0, duration);
    }
};

std::vector<TranscriptionWord> mappedWords(const WhisperChunkResult::Segment& segment,
                                           const ChunkTime& time) {
    std::vector<TranscriptionWord> words;
    for (const auto& word : segment.words)
        if (std::isfinite(word.start) && std::isfinite(word.end) && word.end >= word.start &&
            !word.text.isEmpty())
            words.push_back({word.text, time.map(word.start), time.map(word.end)});
    return words;
}

} // namespace

std::vector<AudioChunk> WhisperBatchTranscription::chunk(std::span<const float> samples, std::size_t window) {
    if (samples.size() <= window) return {AudioChunk{0, samples.size()}};
    return VoiceActivityChunker().chunkAll(samples, window);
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
    const std::vector<AudioChunk> chunks = chunk(samples);
    if (stop.stop_requested()) throw CancellationError();
    // A chunk's result is that of the pieces it was decoded in, each mapped from its own start.
    using Pieces = std::vector<std::pair<AudioChunk, WhisperChunkResult>>;
    std::vector<BatchChunkAccounting::Outcome<Pieces>> outcomes;
    // A stretch of a longer file with no voiced frame has nothing to say: no pass for it.
    std::vector<bool> speech(chunks.size(), true);
    if (chunks.size() > 1) {
        const VoiceActivityChunker chunker;
        for (std::size_t k = 0; k < chunks.size(); ++k)
            speech[k] = chunker.holdsSpeech(std::span(samples).subspan(chunks[k].seekOffset, chunks[k].length));
    }
    std::size_t speechLeft = std::size_t(std::count(speech.begin(), speech.end(), true));
    WhisperChunkRecognition recognition(recognizer);
    std::shared_ptr<const WhisperRecognizer> regauged;
    bool decodedOne = false;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        if (stop.stop_requested()) throw CancellationError();
        if (speech[k] && decodedOne && regauge) {
            if (auto other = regauge(regauged ? *regauged : recognizer, speechLeft)) {
                regauged = std::move(other);
                recognition.use(*regauged);
            }
        }
        if (speech[k]) {
            decodedOne = true;
            --speechLeft;
        }
        try {
            Pieces pieces;
            for (const auto& piece : speech[k] ? recognition.recognise(samples, chunks[k])
                                               : std::vector<WhisperChunkRecognition::Piece>())
                pieces.emplace_back(piece.chunk, WhisperChunkResult::from(piece.output, tokenizer,
                                                                          double(piece.chunk.length) / rate,
                                                                          options.wordTimestamps));
            outcomes.emplace_back(std::move(pieces));
        } catch (...) {
            outcomes.emplace_back(std::current_exception());
        }
        if (progress) progress(std::clamp(double(k + 1) / double(chunks.size()), 0.0, 1.0));
    }
    if (stop.stop_requested()) throw CancellationError();
    std::vector<AudioChunk> pieces;
    std::vector<std::vector<WhisperChunkResult>> results;
    for (auto& chunkPieces : BatchChunkAccounting::collect(std::move(outcomes), chunks.size()))
        for (auto& [piece, result] : chunkPieces) {
            pieces.push_back(piece);
            results.push_back({std::move(result)});
        }
    recognition.journalPossiblyCut();
    return assemble(pieces, results, samples.size());
}

TranscriptionResult
WhisperBatchTranscription::assemble(const std::vector<AudioChunk>& chunks,
                                    const std::vector<std::vector<WhisperChunkResult>>& results,
                                    std::size_t sampleCount) {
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
                const QString text = WhisperTranscriptSanitizer::sanitize(segment.text);
                const double start = time.map(segment.start);
                const double end = time.map(segment.end);
                if (text.isEmpty()) {
                    empty.push_back({start, end});
                    continue;
                }
                result.segments.push_back({qint64(result.segments.size()), start, end, text,
                                           mappedWords(segment, time), segment.averageLogProbability,
                                           segment.noSpeechProbability, segment.compressionRatio});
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
