#include "WhisperChunkRecognition.h"

#include "EnergyVoiceActivityDetector.h"
#include "PackedSpeech.h"
#include "WhisperJournal.h"

#include <algorithm>
#include <cmath>

namespace sorvel::whisper {
namespace {

// Where the written text ends, in samples of the piece: a little after its last spoken token
// where the tokens have times (a segment may run on seconds past its words, over a sentence the
// model left out), else the last segment's end.
std::size_t writtenEnd(const RecognizerOutput& output) {
    double end = 0;
    for (const RecognizerOutput::Segment& segment : output.segments) end = std::max(end, segment.start + segment.duration);
    double spoken = -1;
    for (const RecognizerOutput::Token& token : output.tokens) {
        const bool word = std::any_of(token.text.begin(), token.text.end(), [](QChar c) { return c.isLetterOrNumber(); });
        if (word && token.start) spoken = std::max(spoken, *token.start + token.duration.value_or(0));
    }
    if (spoken >= 0) end = std::min(end, spoken + WhisperChunkRecognition::afterLastWord);
    return std::size_t(std::max(0.0, std::ceil(end * WhisperRecognizer::sampleRate)));
}

// Whether a stretch holds something that may be speech.
bool holdsSound(std::span<const float> audio) {
    const EnergyVoiceActivityDetector detector;
    const std::vector<bool> voiced = detector.voiceActivity(audio);
    const auto frames = std::size_t(std::count(voiced.begin(), voiced.end(), true));
    return double(frames * detector.frameLength()) >= WhisperChunkRecognition::soundInTail * WhisperRecognizer::sampleRate;
}

} // namespace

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
    // Whisper may end its text well before the piece ends, though words follow (after an
    // overlap, music or noise): as its own decoding loop does, the rest is decoded again.
    const std::size_t written = output.reachedTokenCap ? chunk.length : writtenEnd(output);
    const auto tail = std::size_t(untranscribedTail * WhisperRecognizer::sampleRate);
    if (written > 0 && written + tail <= chunk.length && holdsSound(audio.subspan(written))) {
        pieces.push_back({{chunk.seekOffset, written}, std::move(output)});
        decode(samples, {chunk.seekOffset + written, chunk.length - written}, recognizer, pieces);
        return;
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
