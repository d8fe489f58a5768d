#pragma once

#include "PcmBuffer.h"

#include <QString>
#include <memory>

namespace sorvel::recorder {

// AAC (48 kHz, stereo, 128 kbit/s unless told otherwise) into an .m4a through the FFmpeg
// libraries. Fragmented files carry their index in every fragment, so a writer killed
// mid-recording leaves a playable file. Failures throw ForeignError ("ffmpeg", code).
class AacFileEncoder {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;
    static constexpr int bitRate = 128000;

    // The file's form: one or two channels.
    struct Settings {
        int sampleRate = AacFileEncoder::sampleRate;
        int channels = AacFileEncoder::channels;
        int bitRate = AacFileEncoder::bitRate;
    };

    AacFileEncoder(const QString& path, bool fragmented);
    AacFileEncoder(const QString& path, bool fragmented, Settings settings);
    ~AacFileEncoder();
    AacFileEncoder(const AacFileEncoder&) = delete;
    AacFileEncoder& operator=(const AacFileEncoder&) = delete;

    // Any float format; converted to 48 kHz stereo on the way in.
    void write(const PcmBuffer& buffer);
    void writeSilence(int64_t frames);
    // A fragmented file: what is encoded so far goes to the file as a fragment now, rather than
    // once a tenth of a second is complete, so a kill loses no more than the encoder still holds.
    void flushFragment();
    // Flushes the encoder and writes the trailer; the file is complete afterwards.
    void finish();
    [[nodiscard]] int64_t framesWritten() const { return m_frames; }

private:
    struct State;
    void push(const float* const* planes, int64_t frames);
    void encode(bool flush);

    std::unique_ptr<State> m_state;
    int64_t m_frames = 0;
};

} // namespace sorvel::recorder
