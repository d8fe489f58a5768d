#include "VoiceActivityChunker.h"

#include <algorithm>

namespace sorvel::whisper {

std::vector<AudioChunk> VoiceActivityChunker::chunkAll(std::span<const float> samples,
                                                       std::size_t maxChunkLength) const {
    maxChunkLength = std::max<std::size_t>(maxChunkLength, 1);
    if (samples.size() <= maxChunkLength) return {AudioChunk{0, samples.size()}};
    std::vector<AudioChunk> chunks;
    std::size_t start = 0;
    while (start < samples.size()) {
        std::size_t length = samples.size() - start;
        if (length > maxChunkLength) length = cutPoint(samples.subspan(start, maxChunkLength));
        chunks.push_back({start, length});
        start += length;
    }
    return chunks;
}

// The middle of the window's longest silence, unless that leaves too short a chunk; the whole
// window when there is no usable pause.
std::size_t VoiceActivityChunker::cutPoint(std::span<const float> window) const {
    const auto silence = EnergyVoiceActivityDetector::longestSilence(m_detector.voiceActivity(window));
    if (!silence) return window.size();
    const std::size_t middle = (silence->firstFrame + silence->endFrame) / 2 * m_detector.frameLength();
    return middle > m_windowPadding && middle < window.size() ? middle : window.size();
}

std::size_t VoiceActivityChunker::splitPoint(std::span<const float> piece, std::size_t margin) const {
    if (piece.size() < 2 * margin) return piece.size() / 2;
    const auto inner = piece.subspan(margin, piece.size() - 2 * margin);
    const auto silence = EnergyVoiceActivityDetector::longestSilence(m_detector.voiceActivity(inner));
    if (!silence) return piece.size() / 2;
    const std::size_t middle = (silence->firstFrame + silence->endFrame) / 2 * m_detector.frameLength();
    return margin + std::min(middle, inner.size());
}

} // namespace sorvel::whisper
