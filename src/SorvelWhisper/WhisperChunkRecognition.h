#pragma once

#include "VoiceActivityChunker.h"
#include "WhisperRecognizer.h"

#include <span>
#include <vector>

namespace sorvel::whisper {

// Decodes the chunks of one file or buffer so that the engine's token cap loses nothing: a piece
// whose decode used up the cap is split at its longest quiet stretch (else in the middle) and
// both halves are decoded in its place, until the halves would be shorter than the floor. A
// piece at the floor that still reaches the cap is kept and counted as possibly cut.
class WhisperChunkRecognition {
public:
    // The shortest piece a split may leave.
    static constexpr std::size_t floorLength = 80000;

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

    // Pieces kept so far although the engine stopped at its cap.
    [[nodiscard]] const std::vector<AudioChunk>& possiblyCut() const { return m_possiblyCut; }
    // One journal line for everything recognised here, when some piece was possibly cut.
    void journalPossiblyCut() const;

private:
    void decode(std::span<const float> samples, AudioChunk chunk, std::vector<Piece>& pieces);

    const WhisperRecognizer* m_recognizer;
    std::size_t m_floor;
    std::vector<AudioChunk> m_possiblyCut;
    std::size_t m_pieceCount = 0;
};

} // namespace sorvel::whisper
