#pragma once

#include "TranscriptionResult.h"
#include "VoiceActivityChunker.h"
#include "WhisperChunkResult.h"
#include "WhisperDecodingOptions.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace sorvel::whisper {

class LocalWhisperTokenizer;
class PackedSpeech;
class WhisperRecognizer;

// The blocking body of a file's transcription: decode, pack the speech (a file longer than one
// window loses its long pauses where that saves a window), chunk, recognise the chunks, as many
// at once as the recognizer has lanes, decode again the speech at a cut that neither window beside
// it wrote, and assemble the chunks' segments and words on the file's time line.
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

    // A call's sound decoded for one side: its samples on the recording's clock (silent where it
    // is not to be heard) and the stretches of them decoded.
    struct Source {
        // The track ("microphone", "system") its words are marked with; none: the file's own mix.
        std::optional<QString> track;
        std::vector<float> samples;
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        // Its words are kept only where their middle lies in these seconds (none: everywhere), and
        // never where it lies in those: there another source holds them.
        std::vector<TranscriptionSpan> wordsOnlyIn;
        std::vector<TranscriptionSpan> wordsNotIn;
    };
    // What a source wrote, on the recording's clock, with where its words may be heard.
    struct Decoded {
        std::optional<QString> track;
        TranscriptionResult result;
        std::vector<TranscriptionSpan> wordsOnlyIn;
        std::vector<TranscriptionSpan> wordsNotIn;
    };
    // The sources' words in one result, in the order of time, each segment marked with its
    // track. Where a source gives way to others (its wordsNotIn) it does so only if they write
    // no fewer words there and none of their decodes there looped: the tracks' short pieces,
    // alone, can lose more than the mix garbles; at a tie each track holds its voice alone.
    static TranscriptionResult merge(std::vector<Decoded> decoded, double seconds);
    // Given a file and its samples, the sounds to decode in its place, each for its side: a call's
    // two tracks beside its mix, and what of the mix neither holds. None: the file as it is.
    using Sources = std::function<std::optional<std::vector<Source>>(const QString& audioFilePath,
                                                                     std::vector<float>& samples)>;
    // Set once by the worker before any transcription; empty: every file decoded as it is.
    static Sources& sources();

    static std::vector<AudioChunk> chunk(std::span<const float> samples, std::size_t window = windowLength);
    // How a file's speech is laid out for the encoder: its long pauses left out only where that
    // saves a window with speech. Packing joins lines the pauses kept apart, and the model writes
    // them worse than each in a window of its own.
    static PackedSpeech packingOf(std::span<const float> samples);
    // Where speech that neither window beside a cut wrote is heard again from, in samples: the
    // earlier window's last word's end, or a little before the first word found between from and
    // to when that starts later. Nothing when the stretch holds no word.
    static std::optional<std::size_t> gapStart(std::span<const float> samples, std::size_t lastWordEnd,
                                               std::size_t from, std::size_t to, std::size_t cut);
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
