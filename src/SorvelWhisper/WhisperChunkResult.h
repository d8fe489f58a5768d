#pragma once

#include "LocalWhisperTokenizer.h"
#include "WhisperRecognizer.h"

#include <QString>
#include <optional>
#include <vector>

namespace sorvel::whisper {

// What the recognizer produced for one chunk, in seconds from the chunk's start: segments with
// the engine's text and, when its token times allow, the words that make it up.
struct WhisperChunkResult {
    struct Word {
        QString text;
        double start = 0;
        double end = 0;
    };
    struct Segment {
        QString text;
        double start = 0;
        double end = 0;
        std::vector<Word> words;
        std::optional<double> averageLogProbability;
        std::optional<double> noSpeechProbability;
        // Of the whole decode's text, the same for all its segments.
        std::optional<double> compressionRatio;
    };

    QString text;
    QString language;
    std::vector<Segment> segments;

    // Tokens are shared out to the engine's segments in order, so that every segment's text is
    // exactly its tokens' texts joined. Without a tokenizer, or when a token is unknown to it or
    // lacks a time, the segment has no words.
    static WhisperChunkResult from(const RecognizerOutput& output, const LocalWhisperTokenizer* tokenizer,
                                   double chunkDuration, bool wordTimestamps = true);
    // The characters of a text other than spaces, by which tokens are shared out to segments.
    static qsizetype visibleLength(const QString& text);
};

} // namespace sorvel::whisper
