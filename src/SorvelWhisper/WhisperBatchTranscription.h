#pragma once

#include "TranscriptionResult.h"
#include "VoiceActivityChunker.h"
#include "WhisperChunkResult.h"
#include "WhisperDecodingOptions.h"

#include <functional>
#include <memory>
#include <stop_token>

namespace sorvel::whisper {

class LocalWhisperTokenizer;
class PackedSpeech;
class WhisperRecognizer;

// The blocking body of a file's transcription: decode, pack the speech (a file longer than one
// window loses its long pauses), chunk, recognise the chunks, as many at once as the recognizer
// has lanes, and assemble the chunks' segments and words on the file's time line.
class WhisperBatchTranscription {
public:
    // The engine hears at most 29.5 s of one input; a longer chunk would lose its end.
    static constexpr std::size_t windowLength = 472000;

    using Progress = std::function<void(double)>;
    // Asked before each later chunk with sound, with the recognizer in use and how many such
    // chunks are left: a recognizer to decode the rest on (the same model, reloaded with another
    // thread count), or none to go on as before.
    using Regauge = std::function<std::shared_ptr<const WhisperRecognizer>(const WhisperRecognizer& current,
                                                                           std::size_t chunksLeft)>;

    // CancellationError when stopped between chunks; the decoder's ForeignError as it comes.
    // Progress is reported on the calling thread, in chunks done.
    static TranscriptionResult run(const QString& audioFilePath, const WhisperRecognizer& recognizer,
                                   const LocalWhisperTokenizer* tokenizer,
                                   const WhisperDecodingOptions& options, const Progress& progress,
                                   const std::stop_token& stop, const Regauge& regauge = {});

    static std::vector<AudioChunk> chunk(std::span<const float> samples, std::size_t window = windowLength);
    static TranscriptionResult assemble(const std::vector<AudioChunk>& chunks,
                                        const std::vector<std::vector<WhisperChunkResult>>& results,
                                        std::size_t sampleCount);
    // Chunks of packed samples, their times moved onto the recording's clock: a word lies in the
    // stretch that holds most of it, and a segment over a cut is split there by its words (or,
    // without words, kept in the stretch that holds most of it), so nothing lies in a cut pause.
    static TranscriptionResult assemble(const std::vector<AudioChunk>& chunks,
                                        const std::vector<std::vector<WhisperChunkResult>>& results,
                                        std::size_t sampleCount, const PackedSpeech& packing);
};

} // namespace sorvel::whisper
