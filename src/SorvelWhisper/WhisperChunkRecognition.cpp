#include "WhisperChunkRecognition.h"

#include "WhisperJournal.h"

namespace sorvel::whisper {

std::vector<WhisperChunkRecognition::Piece> WhisperChunkRecognition::recognise(std::span<const float> samples,
                                                                               AudioChunk chunk) {
    std::vector<Piece> pieces;
    decode(samples, chunk, pieces);
    m_pieceCount += pieces.size();
    return pieces;
}

void WhisperChunkRecognition::decode(std::span<const float> samples, AudioChunk chunk,
                                     std::vector<Piece>& pieces) {
    const auto audio = samples.subspan(chunk.seekOffset, chunk.length);
    RecognizerOutput output = m_recognizer->decode(std::vector<float>(audio.begin(), audio.end()));
    if (output.reachedTokenCap && chunk.length >= 2 * m_floor) {
        const std::size_t cut = VoiceActivityChunker().splitPoint(audio, m_floor);
        decode(samples, {chunk.seekOffset, cut}, pieces);
        decode(samples, {chunk.seekOffset + cut, chunk.length - cut}, pieces);
        return;
    }
    if (output.reachedTokenCap) m_possiblyCut.push_back(chunk);
    pieces.push_back({chunk, std::move(output)});
}

void WhisperChunkRecognition::journalPossiblyCut() const {
    if (m_possiblyCut.empty()) return;
    const double rate = WhisperRecognizer::sampleRate;
    const AudioChunk& first = m_possiblyCut.front();
    WhisperJournal::write(
        QStringLiteral("распознавание: речь могла оборваться на пределе токенов движка в %1 из %2 кусков, "
                       "первый %3–%4 с")
            .arg(m_possiblyCut.size())
            .arg(m_pieceCount)
            .arg(double(first.seekOffset) / rate, 0, 'f', 1)
            .arg(double(first.seekOffset + first.length) / rate, 0, 'f', 1));
}

} // namespace sorvel::whisper
