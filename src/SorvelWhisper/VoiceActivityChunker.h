#pragma once

#include "EnergyVoiceActivityDetector.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace sorvel::whisper {

// A stretch of the whole file's samples, which stay in one array.
struct AudioChunk {
    std::size_t seekOffset = 0;
    std::size_t length = 0;

    friend bool operator==(const AudioChunk&, const AudioChunk&) = default;
};

// Cuts long audio into pieces of at most a window each, at quiet stretches, so that no word is
// cut in two where a pause allows. Each encoder pass costs a window's worth of frames however
// little it holds, so the cuts are chosen over the whole file for the fewest pieces with sound
// in them: pieces are packed close to the window, and a long silence becomes pieces of its own
// (a second of it left beside the sound on each side) that need no decoding. Among equally few,
// the fewest pieces win, then the cuts in the longest pauses.
class VoiceActivityChunker {
public:
    explicit VoiceActivityChunker(EnergyVoiceActivityDetector detector = EnergyVoiceActivityDetector(),
                                  std::size_t windowPadding = 16000)
        : m_detector(detector)
        , m_windowPadding(windowPadding) {}

    // Contiguous chunks covering every sample, in file order. A cut lies in the middle of a
    // pause, at a second into or before the end of a long one, or, when the window holds no
    // usable pause, at the window's end; it is never within the padding of a chunk's start.
    [[nodiscard]] std::vector<AudioChunk> chunkAll(std::span<const float> samples,
                                                   std::size_t maxChunkLength) const;
    // Whether any frame of the piece is voiced; a piece without is not worth decoding.
    [[nodiscard]] bool holdsSpeech(std::span<const float> piece) const;
    // Where to cut a piece in two with at least margin samples on each side: the middle of the
    // longest quiet stretch between those bounds, else the piece's middle.
    [[nodiscard]] std::size_t splitPoint(std::span<const float> piece, std::size_t margin) const;
    // The same cut only where such a quiet stretch lies between the bounds.
    [[nodiscard]] std::optional<std::size_t> quietSplitPoint(std::span<const float> piece, std::size_t margin) const;

private:
    EnergyVoiceActivityDetector m_detector;
    std::size_t m_windowPadding;
};

} // namespace sorvel::whisper
