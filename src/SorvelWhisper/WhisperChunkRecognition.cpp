#include "WhisperChunkRecognition.h"

#include "PackedSpeech.h"
#include "WhisperJournal.h"

#include <algorithm>

namespace sorvel::whisper {

std::vector<WhisperChunkRecognition::Piece> WhisperChunkRecognition::recognise(std::span<const float> samples,
                                                                               AudioChunk chunk) {
    return recognise(samples, chunk, *m_recognizer);
}

std::vector<WhisperChunkRecognition::Piece>
WhisperChunkRecognition::recognise(std::span<const float> samples, AudioChunk chunk,
                                   const WhisperRecognizer& recognizer) {
    std::vector<Piece> pieces;
    decode(samples, chunk, recognizer, pieces);
    const std::lock_guard lock(m_mutex);
    m_pieceCount += pieces.size();
    return pieces;
}

void WhisperChunkRecognition::decode(std::span<const float> samples, AudioChunk chunk,
                                     const WhisperRecognizer& recognizer, std::vector<Piece>& pieces) {
    const auto audio = samples.subspan(chunk.seekOffset, chunk.length);
    RecognizerOutput output = recognizer.decode(std::vector<float>(audio.begin(), audio.end()));
    if (output.reachedTokenCap && chunk.length >= 2 * m_floor) {
        const std::size_t cut = VoiceActivityChunker().splitPoint(audio, m_floor);
        decode(samples, {chunk.seekOffset, cut}, recognizer, pieces);
        decode(samples, {chunk.seekOffset + cut, chunk.length - cut}, recognizer, pieces);
        return;
    }
    if (output.reachedTokenCap) {
        const std::lock_guard lock(m_mutex);
        m_possiblyCut.push_back(chunk);
    }
    pieces.push_back({chunk, std::move(output)});
}

std::vector<AudioChunk> WhisperChunkRecognition::possiblyCut() const {
    const std::lock_guard lock(m_mutex);
    return m_possiblyCut;
}

void WhisperChunkRecognition::journalPossiblyCut(const PackedSpeech* packing) const {
    const std::lock_guard lock(m_mutex);
    if (m_possiblyCut.empty()) return;
    const double rate = WhisperRecognizer::sampleRate;
    // Chunks decoded side by side end in any order; the first on the file's time line is meant.
    const AudioChunk first = *std::min_element(m_possiblyCut.begin(), m_possiblyCut.end(),
                                               [](const AudioChunk& a, const AudioChunk& b) {
                                                   return a.seekOffset < b.seekOffset;
                                               });
    const double from = double(first.seekOffset) / rate;
    const double to = double(first.seekOffset + first.length) / rate;
    WhisperJournal::write(
        QStringLiteral("распознавание: речь могла оборваться на пределе токенов движка в %1 из %2 кусков, "
                       "первый %3–%4 с")
            .arg(m_possiblyCut.size())
            .arg(m_pieceCount)
            .arg(packing ? packing->toRecording(from, PackedSpeech::Edge::start) : from, 0, 'f', 1)
            .arg(packing ? packing->toRecording(to, PackedSpeech::Edge::end) : to, 0, 'f', 1));
}

} // namespace sorvel::whisper
