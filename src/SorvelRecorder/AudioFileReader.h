#pragma once

#include "PcmBuffer.h"

#include <QString>
#include <memory>
#include <optional>

namespace sorvel::recorder {

// Decodes the first audio stream of any file FFmpeg reads into planar float blocks, at the file's
// own rate and channels or at a chosen format (0 channels: the file's own). Throws ForeignError ("ffmpeg",
// code) when the file cannot be opened or decoded.
class AudioFileReader {
public:
    explicit AudioFileReader(const QString& path, std::optional<AudioFormat> output = std::nullopt);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    [[nodiscard]] const AudioFormat& format() const { return m_format; }
    // Up to `frames` frames; a buffer of 0 frames at the end.
    std::shared_ptr<PcmBuffer> read(int64_t frames);
    // Up to the buffer's capacity into a buffer of this reader's format, so a long read can reuse
    // one buffer; its frame length is what was read, 0 at the end.
    void read(PcmBuffer& into);

    // The whole file (tests and small files).
    static std::shared_ptr<PcmBuffer> readAll(const QString& path,
                                              std::optional<AudioFormat> output = std::nullopt);

private:
    struct State;
    bool decodeMore();
    void fill(PcmBuffer& into, int64_t frames);

    std::unique_ptr<State> m_state;
    AudioFormat m_format;
};

} // namespace sorvel::recorder
