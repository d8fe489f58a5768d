#pragma once

#include "EnergyVoiceActivityDetector.h"

#include <cstddef>
#include <span>
#include <vector>

namespace sorvel::whisper {

// A stretch of the whole file's samples, which stay in one array.
struct AudioChunk {
    std::size_t seekOffset = 0;
    std::size_t length = 0;

    friend bool operator==(const AudioChunk&, const AudioChunk&) = default;
};

// Cuts long audio into pieces of at most a window each, at the middle of the longest quiet
// stretch of every window, so that no word is cut in two where a pause allows.
class VoiceActivityChunker {
public:
    explicit VoiceActivityChunker(EnergyVoiceActivityDetector detector = EnergyVoiceActivityDetector(),
                                  std::size_t windowPadding = 16000)
        : m_detector(detector)
        , m_windowPadding(windowPadding) {}

    // Contiguous chunks covering every sample, in file order.
    [[nodiscard]] std::vector<AudioChunk> chunkAll(std::span<const float> samples,
                                                   std::size_t maxChunkLength) const;
    // Where to cut a piece in two with at least margin samples on each side: the middle of the
    // longest quiet stretch between those bounds, else the piece's middle.
    [[nodiscard]] std::size_t splitPoint(std::span<const float> piece, std::size_t margin) const;

private:
    [[nodiscard]] std::size_t cutPoint(std::span<const float> window) const;

    EnergyVoiceActivityDetector m_detector;
    std::size_t m_windowPadding;
};

} // namespace sorvel::whisper
