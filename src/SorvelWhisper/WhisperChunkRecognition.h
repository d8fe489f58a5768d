#pragma once

#include "VoiceActivityChunker.h"
#include "WhisperRecognizer.h"

#include <mutex>
#include <span>
#include <vector>

namespace sorvel::whisper {

// Decodes the chunks of one file or buffer so that the engine's token cap loses nothing: a piece
// whose decode used up the cap is split at its longest quiet stretch (else in the middle) and
// both halves are decoded in its place, until the halves would be shorter than the floor. A
// piece at the floor that still reaches the cap is kept and counted as possibly cut. Chunks may
// be recognised from several threads at once. A piece whose text ends untranscribedTail or more
// before the piece does, with sound after it, ends there, and the rest is decoded as a piece of
// its own.
class PackedSpeech;

class WhisperChunkRecognition {
public:
    // The shortest piece a split may leave.
    static constexpr std::size_t floorLength = 80000;
    // Seconds of a piece after its text that are decoded again, when they hold soundInTail
    // seconds of sound.
    static constexpr double untranscribedTail = 2.0;
    static constexpr double soundInTail = 0.5;
    // The text ends this long after its last word's time, which the alignment gives a little early.
    static constexpr double afterLastWord = 0.3;

    struct Piece {
        AudioChunk chunk; // on the file's samples
        RecognizerOutput output;
    };

    explicit WhisperChunkRecognition(const WhisperRecognizer& recognizer, std::size_t floor = floorLength)
        : m_recognizer(&recognizer)
        , m_floor(floor) {}

    // Decodes on another recognizer from now on (the same model with another thread count); it
    // must outlive this object.
    void use(const WhisperRecognizer& recognizer) { m_recognizer = &recognizer; }

    // Contiguous pieces covering the chunk, in order.
    std::vector<Piece> recognise(std::span<const float> samples, AudioChunk chunk);
    // The same on the given recognizer.
    std::vector<Piece> recognise(std::span<const float> samples, AudioChunk chunk,
                                 const WhisperRecognizer& recognizer);

    // Pieces kept so far although the engine stopped at its cap, in the order they were decoded.
    [[nodiscard]] std::vector<AudioChunk> possiblyCut() const;
    // One journal line for everything recognised here, when some piece was possibly cut; with
    // the samples packed, its times are the recording's.
    void journalPossiblyCut(const PackedSpeech* packing = nullptr) const;

private:
    void decode(std::span<const float> samples, AudioChunk chunk, const WhisperRecognizer& recognizer,
                std::vector<Piece>& pieces);

    const WhisperRecognizer* m_recognizer;
    std::size_t m_floor;
    mutable std::mutex m_mutex;
    std::vector<AudioChunk> m_possiblyCut;
    std::size_t m_pieceCount = 0;
};

} // namespace sorvel::whisper
