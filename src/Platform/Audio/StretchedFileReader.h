#pragma once

#include "AudioFileDecoder.h"
#include "TempoStretch.h"

#include <memory>
#include <vector>

namespace sorvel::platform {

// Reads a file out at a tempo, in small stretches, and knows which file frame each frame read out
// came from. Output frames count from the last restart. A tempo change ends the stretch filter's
// run (what it holds comes out at the old tempo, so nothing is repeated or skipped) and the next
// frames run at the new tempo; at 1.0 the decoded frames pass untouched.
class StretchedFileReader {
public:
    explicit StretchedFileReader(std::unique_ptr<AudioFileDecoder> decoder, double tempo = 1.0);

    [[nodiscard]] const AudioFileDecoder& decoder() const { return *m_decoder; }
    [[nodiscard]] double tempo() const { return m_tempo; }

    // Reads out from a file frame on; output frames count from 0 again.
    void restart(int64_t fileFrame);
    void setTempo(double tempo);
    // Appends up to `frames` output frames (interleaved) to `out`; 0 at the end of the file.
    int64_t read(std::vector<float>& out, int64_t frames);
    [[nodiscard]] bool atEnd() const { return m_decoded && m_readyOffset == m_ready.size(); }
    [[nodiscard]] int64_t framesReadOut() const { return m_readOut; }

    // The file frame that output frame came from; exact where the tempo is 1.0, else within the
    // stretch filter's window (about 40 ms).
    [[nodiscard]] int64_t fileFrame(int64_t outputFrame) const;
    // The tempo the output frame was made at.
    [[nodiscard]] double tempoAt(int64_t outputFrame) const;

private:
    struct Run {
        int64_t outputStart;
        int64_t fileStart;
        double tempo;
        // Set when the run has ended: its exact extent.
        int64_t outputEnd = -1;
        int64_t fileEnd = -1;
    };

    void produceMore();
    void beginRun();
    void endRun();
    [[nodiscard]] const Run& runAt(int64_t outputFrame) const;

    std::unique_ptr<AudioFileDecoder> m_decoder;
    std::unique_ptr<TempoStretch> m_stretch;
    std::vector<Run> m_runs;
    std::vector<float> m_ready;
    size_t m_readyOffset = 0;
    std::vector<float> m_chunk;
    double m_tempo;
    int64_t m_produced = 0;
    int64_t m_readOut = 0;
    bool m_decoded = false;
};

} // namespace sorvel::platform
