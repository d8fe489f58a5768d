/*
 * Decodes a file in chunks, passes them through a stretch filter unless the tempo is 1.0, and
 * buffers the result until it is read. Each stretch of constant tempo is recorded as a run that
 * ties output frames to file frames, and fileFrame and tempoAt look positions up there. At least
 * one run exists from construction on, which produceMore and runAt rely on.
 */
#include "StretchedFileReader.h"

#include <algorithm>
#include <cmath>

namespace sorvel::platform {
namespace {

// Decoded frames handed to the stretch filter at a time: small enough that a tempo change is
// heard soon, large enough that the filter's calls cost little.
constexpr int64_t kChunkFrames = 1024;

} // namespace

StretchedFileReader::StretchedFileReader(std::unique_ptr<AudioFileDecoder> decoder, double tempo)
    : m_decoder(std::move(decoder))
    , m_tempo(std::clamp(tempo, TempoStretch::slowest, TempoStretch::fastest)) {
    restart(0);
}

void StretchedFileReader::restart(int64_t fileFrame) {
    // The seek comes before beginRun, which records the decoder's position as the run's start.
    // Output still held in the filter or buffer is discarded.
    m_decoder->seek(fileFrame);
    m_stretch.reset();
    m_runs.clear();
    m_ready.clear();
    m_readyOffset = 0;
    m_produced = 0;
    m_readOut = 0;
    m_decoded = false;
    beginRun();
}

void StretchedFileReader::setTempo(double tempo) {
    // Only stored here; produceMore applies it at the next chunk, so frames already buffered keep
    // the old tempo.
    m_tempo = std::clamp(tempo, TempoStretch::slowest, TempoStretch::fastest);
}

void StretchedFileReader::beginRun() {
    m_runs.push_back({m_produced, m_decoder->position(), m_tempo});
    // At 1.0 m_stretch stays null, which produceMore takes as the sign to pass frames through.
    if (m_tempo != 1.0)
        m_stretch = std::make_unique<TempoStretch>(m_decoder->sampleRate(), m_decoder->channels(), m_tempo);
}

void StretchedFileReader::endRun() {
    if (m_stretch) {
        // The filter holds back some frames; they are flushed and counted before the run's output
        // end is set, or its extent would be too short.
        m_stretch->finish();
        m_produced += m_stretch->pull(m_ready);
        m_stretch.reset();
    }
    Run& run = m_runs.back();
    run.outputEnd = m_produced;
    run.fileEnd = m_decoder->position();
}

void StretchedFileReader::produceMore() {
    if (m_runs.back().tempo != m_tempo) {
        endRun();
        beginRun();
    }
    m_chunk.clear();
    if (m_decoder->read(m_chunk, kChunkFrames) == 0) {
        // The end of the file also flushes the filter. After this only restart brings more output.
        endRun();
        m_decoded = true;
        return;
    }
    const int64_t frames = int64_t(m_chunk.size()) / m_decoder->channels();
    if (m_stretch) {
        m_stretch->push(m_chunk.data(), frames);
        m_produced += m_stretch->pull(m_ready);
    } else {
        m_ready.insert(m_ready.end(), m_chunk.begin(), m_chunk.end());
        m_produced += frames;
    }
}

int64_t StretchedFileReader::read(std::vector<float>& out, int64_t frames) {
    const int channels = m_decoder->channels();
    auto ready = [&] { return int64_t((m_ready.size() - m_readyOffset) / size_t(channels)); };
    // One chunk may yield too little, or nothing while the filter fills, so this repeats until
    // enough is ready or the file ends.
    while (ready() < frames && !m_decoded)
        produceMore();
    const int64_t count = std::min(frames, ready());
    const auto first = m_ready.begin() + ptrdiff_t(m_readyOffset);
    out.insert(out.end(), first, first + ptrdiff_t(count * channels));
    m_readyOffset += size_t(count * channels);
    m_readOut += count;
    // Space is reclaimed only once everything buffered has been read; until then just the offset
    // moves.
    if (m_readyOffset == m_ready.size()) {
        m_ready.clear();
        m_readyOffset = 0;
    }
    return count;
}

const StretchedFileReader::Run& StretchedFileReader::runAt(int64_t outputFrame) const {
    // Finds the first run that starts later and steps back one. With runs starting at 0 and 4800,
    // frame 4799 belongs to the first and 4800 to the second.
    auto after = std::upper_bound(m_runs.begin(), m_runs.end(), outputFrame,
                                  [](int64_t frame, const Run& run) { return frame < run.outputStart; });
    return after == m_runs.begin() ? m_runs.front() : *std::prev(after);
}

int64_t StretchedFileReader::fileFrame(int64_t outputFrame) const {
    const Run& run = runAt(outputFrame);
    const int64_t into = std::max<int64_t>(0, outputFrame - run.outputStart);
    int64_t frame;
    if (run.outputEnd >= 0) {
        // An ended run's extent is known: spread its file frames evenly over its output.
        const int64_t length = run.outputEnd - run.outputStart;
        // A run of 2000 output frames made from 3000 file frames maps output frame 1000 to 1500. A
        // run without output maps to its file end.
        frame = length <= 0 ? run.fileEnd
                            : run.fileStart + std::llround(double(run.fileEnd - run.fileStart) *
                                                           double(std::min(into, length)) / double(length));
    } else {
        // An open run is estimated from its tempo: started at output 2000 and file 3000 with tempo
        // 2.0, output 2500 gives 4000. The estimate cannot pass what has been decoded.
        frame =
            std::min<int64_t>(run.fileStart + std::llround(double(into) * run.tempo), m_decoder->position());
    }
    return std::clamp<int64_t>(frame, 0, m_decoder->frameCount());
}

double StretchedFileReader::tempoAt(int64_t outputFrame) const {
    return runAt(outputFrame).tempo;
}

} // namespace sorvel::platform
