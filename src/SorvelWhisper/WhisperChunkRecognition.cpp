#include "WhisperChunkRecognition.h"

#include "EnergyVoiceActivityDetector.h"
#include "PackedSpeech.h"
#include "WhisperChunkResult.h"
#include "WhisperHallucinationFilter.h"
#include "WhisperJournal.h"
#include "WhisperTextCompression.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

namespace sorvel::whisper {
namespace {

bool isWord(const RecognizerOutput::Token& token) {
    return std::any_of(token.text.begin(), token.text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Where the written text ends, in samples of the piece: a little after its last spoken token
// where the tokens have times (a segment may run on seconds past its words, over a sentence the
// model left out, or end before the last of them), else the last segment's end. Never before a
// word it wrote: that word would be heard again in the rest.
std::size_t writtenEnd(const RecognizerOutput& output) {
    double end = 0;
    for (const RecognizerOutput::Segment& segment : output.segments) end = std::max(end, segment.start + segment.duration);
    double spoken = -1;
    for (const RecognizerOutput::Token& token : output.tokens)
        if (isWord(token) && token.start) spoken = std::max(spoken, *token.start + token.duration.value_or(0));
    if (spoken >= 0) end = spoken + WhisperChunkRecognition::afterLastWord;
    return std::size_t(std::max(0.0, std::ceil(end * WhisperRecognizer::sampleRate)));
}

// Whether a stretch holds speech: a voiced run as long as a word or two. Clicks, a door or a
// chime add up to as many voiced frames without one.
bool holdsSpeech(std::span<const float> audio,
                 const EnergyVoiceActivityDetector& detector = EnergyVoiceActivityDetector()) {
    std::size_t run = 0;
    std::size_t longest = 0;
    for (const bool voiced : detector.voiceActivity(audio)) {
        run = voiced ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return double(longest * detector.frameLength()) >= WhisperChunkRecognition::speechInTail * WhisperRecognizer::sampleRate;
}

std::size_t wordsIn(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return std::size_t(std::count_if(parts.begin(), parts.end(), [](const QString& part) {
        return std::any_of(part.begin(), part.end(), [](QChar c) { return c.isLetterOrNumber(); });
    }));
}

// Whether the answer went over speech: two of its words skippedSpeech or more apart beyond the
// first one's end, with speech between them. Whisper may put a few words for several lines said
// and go on after them ("…to the end of the week." for three lines, timed over the first); the
// temperature fallback judges the tokens written, not the lines left out.
bool wentOverSpeech(const RecognizerOutput& output, std::span<const float> audio) {
    const auto sampleAt = [&](double seconds) {
        return std::min(audio.size(), std::size_t(std::max(0.0, std::ceil(seconds * WhisperRecognizer::sampleRate))));
    };
    std::optional<double> wordEnd;
    for (const RecognizerOutput::Token& token : output.tokens) {
        if (!isWord(token) || !token.start) continue;
        if (wordEnd) {
            const std::size_t from = sampleAt(*wordEnd + WhisperChunkRecognition::afterLastWord);
            const std::size_t to = sampleAt(*token.start);
            if (to > from && double(to - from) >= WhisperChunkRecognition::skippedSpeech * WhisperRecognizer::sampleRate &&
                holdsSpeech(audio.subspan(from, to - from)))
                return true;
        }
        wordEnd = std::max(wordEnd.value_or(0.0), *token.start + token.duration.value_or(0));
    }
    return false;
}

// Where a window's rest starts when it is to be decoded again: after the answer's last word,
// which must lie a second or more into the piece, with untranscribedTail left that holds speech.
// In the file's last window a quieter voice counts too (lastWindowLevel): there no gap decoded
// over a later cut can write its last words.
std::optional<std::size_t> restOf(const RecognizerOutput& output, std::span<const float> audio, bool lastOfFile) {
    if (output.reachedTokenCap) return std::nullopt;
    const std::size_t written = writtenEnd(output);
    const auto least = std::size_t(WhisperChunkRecognition::leastProgress * WhisperRecognizer::sampleRate);
    const auto tail = std::size_t(WhisperChunkRecognition::untranscribedTail * WhisperRecognizer::sampleRate);
    if (written < least || written + tail > audio.size()) return std::nullopt;
    const auto rest = audio.subspan(written);
    const EnergyVoiceActivityDetector detector;
    const EnergyVoiceActivityDetector quieter(detector.frameLength(), WhisperChunkRecognition::lastWindowLevel);
    if (!holdsSpeech(rest, lastOfFile ? quieter : detector)) return std::nullopt;
    return written;
}

// A text that repeats itself past the fallback's threshold, or ends so.
bool repeatsItself(const QString& text) {
    return WhisperTextCompression::repeatsItself(text, WhisperHallucinationFilter::maximumCompressionRatio);
}

// A piece followed by as much silence again, up to the engine's longest input: twice the cap, and
// a short piece's encoder pass stays short (a caption's four seconds padded to 29.5 cost
// large-v3-turbo twice the plain decode).
std::size_t paddedLength(std::size_t samples) {
    return std::min(WhisperRecognizer::longestWhole, 2 * samples);
}

// An answer decoded with silence after its piece, cut back to the piece: the segments that start
// in the silence (a «Продолжение следует…» of the model's own), or at the piece's very end, go
// with their tokens, and none ends after the piece. Whisper's times go in steps of 0.02 s.
void keepWithin(RecognizerOutput& output, double seconds) {
    std::size_t kept = 0;
    while (kept < output.segments.size() && output.segments[kept].start < seconds - 0.01) ++kept;
    for (std::size_t s = 0; s < kept; ++s) {
        RecognizerOutput::Segment& segment = output.segments[s];
        segment.duration = std::min(segment.duration, seconds - segment.start);
    }
    for (RecognizerOutput::Token& token : output.tokens) {
        if (!token.start) continue;
        token.start = std::min(*token.start, seconds);
        if (token.duration) token.duration = std::min(*token.duration, seconds - *token.start);
    }
    if (kept == output.segments.size()) return;
    qsizetype characters = 0;
    QString text;
    for (std::size_t s = 0; s < kept; ++s) {
        characters += WhisperChunkResult::visibleLength(output.segments[s].text);
        text += output.segments[s].text;
    }
    output.segments.resize(kept);
    std::size_t tokens = 0;
    for (qsizetype taken = 0; tokens < output.tokens.size() && taken < characters; ++tokens)
        taken += WhisperChunkResult::visibleLength(output.tokens[tokens].text);
    output.tokens.resize(tokens);
    output.text = text;
}

} // namespace

std::vector<WhisperChunkRecognition::Piece> WhisperChunkRecognition::recognise(std::span<const float> samples,
                                                                               AudioChunk chunk) {
    return recognise(samples, chunk, *m_recognizer);
}

std::vector<WhisperChunkRecognition::Piece>
WhisperChunkRecognition::recognise(std::span<const float> samples, AudioChunk chunk,
                                   const WhisperRecognizer& recognizer) {
    if (m_sampleLength > 0 && recognizer.decodesPastTheCap())
        return recognise(
            samples, chunk,
            [&](const std::vector<float>& audio) {
                return recognizer.decode(audio, std::min(m_sampleLength, recognizer.tokenCap(paddedLength(audio.size()))));
            },
            true);
    return recognise(samples, chunk, [&](const std::vector<float>& audio) { return recognizer.decode(audio); });
}

std::vector<WhisperChunkRecognition::Piece>
WhisperChunkRecognition::recognise(std::span<const float> samples, AudioChunk chunk, const Decoder& decoder) {
    return recognise(samples, chunk, decoder, false);
}

std::vector<WhisperChunkRecognition::Piece> WhisperChunkRecognition::recognise(std::span<const float> samples,
                                                                               AudioChunk chunk, const Decoder& decoder,
                                                                               bool pastTheCap) {
    std::vector<Piece> pieces;
    Again again{endsTheFile(samples, chunk) ? restsInLastWindow : 1};
    again.pastTheCap = pastTheCap;
    decode(samples, chunk, decoder, pieces, again);
    const std::lock_guard lock(m_mutex);
    m_pieceCount += pieces.size();
    ++m_windowCount;
    if (again.restTaken) ++m_restsDecodedAgain;
    return pieces;
}

void WhisperChunkRecognition::decode(std::span<const float> samples, AudioChunk chunk, const Decoder& decoder,
                                     std::vector<Piece>& pieces, Again& again) {
    const auto audio = samples.subspan(chunk.seekOffset, chunk.length);
    const double seconds = double(audio.size()) / WhisperRecognizer::sampleRate;
    // The engine's cap is 6 tokens a second of the piece: Russian said at an everyday pace takes
    // more (each half of a caption's ten seconds stopped at 27 text tokens of its 30), though
    // nothing repeats. Followed by as much silence again (paddedLength), as Whisper pads
    // every input, the piece gets that input's cap and is written whole. Decoded once at most.
    const bool paddable = audio.size() < WhisperRecognizer::longestWhole && !again.pastTheCap;
    std::optional<RecognizerOutput> padded;
    const std::size_t paddedTo = m_wholeWindows ? WhisperRecognizer::longestWhole : paddedLength(audio.size());
    const auto decodePadded = [&]() -> const RecognizerOutput& {
        if (!padded) {
            std::vector<float> input(audio.begin(), audio.end());
            input.resize(paddedTo, 0.0F);
            padded = decoder(input);
        }
        return *padded;
    };
    // Given the room, a model that loops fills it: such an answer is not kept (a random model's
    // text never ends, and up to the longer cap it left only gibberish).
    const auto keepable = [](const RecognizerOutput& answer) {
        return !answer.reachedTokenCap || !repeatsItself(answer.text);
    };
    // Heard within the whole input, the padded answer is the piece's one decode.
    bool kept = m_wholeWindows && paddable;
    if (kept) decodePadded();
    // Where the speech before filled the cap, the piece is decoded padded first, and the answer
    // kept where it needed the room: the plain decode would have been spent.
    bool forTheCap = false;
    if (m_paddedFirst && paddable && !kept) {
        const int plainCap = m_recognizer ? m_recognizer->tokenCap(audio.size())
                                          : WhisperRecognizer::tokenCap(audio.size(), std::numeric_limits<int>::max());
        const RecognizerOutput& answer = decodePadded();
        kept = forTheCap = WhisperRecognizer::reachesTokenCap(answer, plainCap) && keepable(answer);
    }
    RecognizerOutput output;
    if (!kept) {
        output = decoder(std::vector<float>(audio.begin(), audio.end()));
        // A loop is split as before.
        forTheCap = output.reachedTokenCap && paddable && !repeatsItself(output.text);
        kept = forTheCap && keepable(decodePadded());
    }
    if (kept) {
        output = *padded;
        keepWithin(output, seconds);
    }
    // Past the engine's cap the text may run on into the silence the engine puts after the piece.
    if (again.pastTheCap) keepWithin(output, seconds);
    if (forTheCap) {
        const std::lock_guard lock(m_mutex);
        ++m_paddedToTheCap;
        if (kept) ++m_paddedAnswersKept;
    }
    if (output.reachedTokenCap && chunk.length >= 2 * m_floor) {
        const std::size_t cut = VoiceActivityChunker().splitPoint(audio, m_floor);
        decode(samples, {chunk.seekOffset, cut}, decoder, pieces, again);
        decode(samples, {chunk.seekOffset + cut, chunk.length - cut}, decoder, pieces, again);
        return;
    }
    if (output.reachedTokenCap) {
        const std::lock_guard lock(m_mutex);
        m_possiblyCut.push_back(chunk);
    }
    // An answer that went over speech is decoded again in two halves cut at the window's longest
    // quiet stretch, whose shorter contexts take other paths, and the halves are kept where they
    // write more words than it: they may take a worse path too (over a noise that the detector
    // takes for speech, a half of "[Music]"). Once a window, before any rest. Only where a quiet
    // stretch lies between the halves' floors: a window of twice the floor (a caption's ten
    // seconds) could only be cut in its middle, through whatever word is said there, and its two
    // passes were spent for halves that lost that word and were not kept.
    const bool firstTime = !again.halved && !again.restTaken;
    const auto quietCut = firstTime && chunk.length >= 2 * m_floor && wentOverSpeech(output, audio)
                              ? VoiceActivityChunker().quietSplitPoint(audio, m_floor)
                              : std::nullopt;
    if (quietCut) {
        again.halved = true;
        again.rests = 0;
        std::vector<Piece> halves;
        const std::size_t cut = *quietCut;
        decode(samples, {chunk.seekOffset, cut}, decoder, halves, again);
        decode(samples, {chunk.seekOffset + cut, chunk.length - cut}, decoder, halves, again);
        std::size_t written = 0;
        for (const Piece& half : halves) written += wordsIn(half.output.text);
        if (written > wordsIn(output.text)) {
            {
                const std::lock_guard lock(m_mutex);
                ++m_halvedAfterSkips;
            }
            std::move(halves.begin(), halves.end(), std::back_inserter(pieces));
        } else {
            pieces.push_back({chunk, std::move(output)});
        }
        return;
    }
    // Whisper may end its text well before the piece ends, though words follow (after an
    // overlap, music or noise): as its own decoding loop does, the rest is decoded again from
    // the last word on. Once a window: a rest that again ends early is taken as it is, and the
    // gap decoded over the next cut hears what it left. The file's last window has no next cut,
    // so its rest goes on from where each decode ended, up to restsInLastWindow times, while the
    // rests write words: in a fan's noise one rest after another wrote «(music)», «[Birds».
    const bool goesOn = !again.restTaken || wordsIn(WhisperHallucinationFilter::withoutTags(output.text)) > 0;
    const std::optional<std::size_t> rest =
        again.rests > 0 && goesOn ? restOf(output, audio, endsTheFile(samples, chunk)) : std::nullopt;
    if (rest) {
        --again.rests;
        again.restTaken = true;
        pieces.push_back({{chunk.seekOffset, *rest}, std::move(output)});
        decode(samples, {chunk.seekOffset + *rest, chunk.length - *rest}, decoder, pieces, again);
        return;
    }
    pieces.push_back({chunk, std::move(output)});
}

std::vector<AudioChunk> WhisperChunkRecognition::possiblyCut() const {
    const std::lock_guard lock(m_mutex);
    return m_possiblyCut;
}

std::size_t WhisperChunkRecognition::paddedToTheCap() const {
    const std::lock_guard lock(m_mutex);
    return m_paddedToTheCap;
}

std::size_t WhisperChunkRecognition::paddedAnswersKept() const {
    const std::lock_guard lock(m_mutex);
    return m_paddedAnswersKept;
}

std::size_t WhisperChunkRecognition::restsDecodedAgain() const {
    const std::lock_guard lock(m_mutex);
    return m_restsDecodedAgain;
}

std::size_t WhisperChunkRecognition::halvedAfterSkips() const {
    const std::lock_guard lock(m_mutex);
    return m_halvedAfterSkips;
}

std::size_t WhisperChunkRecognition::windows() const {
    const std::lock_guard lock(m_mutex);
    return m_windowCount;
}

void WhisperChunkRecognition::journal(const PackedSpeech* packing) const {
    const std::lock_guard lock(m_mutex);
    const double rate = WhisperRecognizer::sampleRate;
    if (!m_possiblyCut.empty()) {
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
    if (m_halvedAfterSkips > 0)
        WhisperJournal::write(QStringLiteral("распознавание: текст окна прошёл мимо речи в нём, окно распознано ещё раз "
                                             "двумя половинами в %1 из %2 окон")
                                  .arg(m_halvedAfterSkips)
                                  .arg(m_windowCount));
    if (m_restsDecodedAgain > 0)
        WhisperJournal::write(QStringLiteral("распознавание: текст окна кончился раньше речи в нём, остаток "
                                             "распознан ещё раз в %1 из %2 окон")
                                  .arg(m_restsDecodedAgain)
                                  .arg(m_windowCount));
}

} // namespace sorvel::whisper
