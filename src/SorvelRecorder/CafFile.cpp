/*
 * Writes float audio to a CAF file through libsndfile, which takes interleaved samples. Planar
 * buffers are woven together in a scratch vector first, and silence is written from a block of
 * zeros. Both end in writeInterleaved, the one place that checks for a closed file or a short
 * write.
 */
#include "CafFile.h"

#include "SorvelStorage/SorvelError.h"

#include <sndfile.h>

namespace sorvel::recorder {
namespace {

// With a null file libsndfile reports the last failed open. A code of 0 is replaced, so the error
// thrown does not carry the code for success.
[[noreturn]] void fail(SNDFILE* file, const QString& step) {
    const int code = sf_error(file);
    throw ForeignError(QStringLiteral("sndfile"), code ? code : SF_ERR_SYSTEM,
                       step + QStringLiteral(": ") + QString::fromUtf8(sf_strerror(file)));
}

} // namespace

CafFile::CafFile(const QString& path, AudioFormat format)
    : m_format(format) {
    SF_INFO info{};
    info.samplerate = int(format.sampleRate);
    info.channels = int(format.channels);
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    m_file = sf_open(path.toUtf8().constData(), SFM_WRITE, &info);
    if (!m_file) fail(nullptr, QStringLiteral("open"));
    sf_command(m_file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
}

CafFile::~CafFile() {
    close();
}

// Can be called again, and the destructor does so; the null handle marks the file closed.
void CafFile::close() {
    if (m_file) sf_close(m_file);
    m_file = nullptr;
}

void CafFile::write(const PcmBuffer& buffer) {
    const int64_t frames = buffer.frameLength();
    if (frames == 0) return;
    // A single planar channel is laid out exactly like interleaved data, so it needs no copy.
    if (buffer.format().interleaved || buffer.format().channels == 1)
        return writeInterleaved(buffer.plane(0), frames);
    const uint32_t channels = buffer.format().channels;
    m_scratch.resize(size_t(frames) * channels);
    for (uint32_t c = 0; c < channels; ++c) {
        const float* in = buffer.plane(c);
        // In stereo, frame 3 of channel 1 lands at 3 * 2 + 1 = 7.
        for (int64_t f = 0; f < frames; ++f)
            m_scratch[size_t(f) * channels + c] = in[f];
    }
    writeInterleaved(m_scratch.data(), frames);
}

void CafFile::writeSilence(int64_t frames) {
    const std::vector<float> zeros(size_t(std::min<int64_t>(frames, 48000)) * m_format.channels, 0.0f);
    while (frames > 0) {
        // 100000 frames go out as 48000, 48000 and 4000.
        const int64_t piece = std::min<int64_t>(frames, 48000);
        writeInterleaved(zeros.data(), piece);
        frames -= piece;
    }
}

void CafFile::writeInterleaved(const float* samples, int64_t frames) {
    if (!m_file)
        throw ForeignError(QStringLiteral("sndfile"), SF_ERR_SYSTEM, QStringLiteral("write: closed"));
    if (sf_writef_float(m_file, samples, frames) != frames) fail(m_file, QStringLiteral("write"));
}

} // namespace sorvel::recorder
