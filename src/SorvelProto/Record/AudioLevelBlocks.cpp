/*
 * Keeps only a running sum and a frame count between calls, so a buffer may span several pieces
 * and one piece may complete several buffers.
 */
#include "SorvelProto/Record/AudioLevelBlocks.h"

#include "SorvelProto/Record/AudioLevels.h"

#include <algorithm>

namespace sorvel::proto {

void AudioLevelBlocks::append(const float* samples, int64_t frames, int channels) {
    if (!samples || channels <= 0) return;
    while (frames > 0) {
        // With 2000 frames gathered, a piece of 3000 is taken as 48, then 2048, then 904 left
        // waiting.
        const int64_t taken = std::min(frames, bufferFrames - m_frames);
        m_squares += AudioLevels::sumOfSquares(samples, taken, channels);
        m_frames += taken;
        samples += taken * channels;
        frames -= taken;
        if (m_frames == bufferFrames) {
            const double level = AudioLevels::levelOfMeanSquare(m_squares / float(bufferFrames));
            m_squares = 0;
            m_frames = 0;
            if (m_receiver) m_receiver(level);
        }
    }
}

} // namespace sorvel::proto
