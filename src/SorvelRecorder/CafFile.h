#pragma once

#include "PcmBuffer.h"

#include <QString>

typedef struct sf_private_tag SNDFILE;

namespace sorvel::recorder {

// A CAF file of 32-bit float samples being written through libsndfile. Its header is rewritten
// after every write, so a process that dies mid-recording leaves a file that reads to its last
// buffer. Failures throw ForeignError ("sndfile", code).
class CafFile {
public:
    CafFile(const QString& path, AudioFormat format);
    ~CafFile();
    CafFile(const CafFile&) = delete;
    CafFile& operator=(const CafFile&) = delete;

    [[nodiscard]] const AudioFormat& format() const { return m_format; }
    // A buffer of the file's format (planar or interleaved).
    void write(const PcmBuffer& buffer);
    void writeSilence(int64_t frames);
    void close();

private:
    void writeInterleaved(const float* samples, int64_t frames);

    AudioFormat m_format;
    SNDFILE* m_file = nullptr;
    std::vector<float> m_scratch;
};

} // namespace sorvel::recorder
