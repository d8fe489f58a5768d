// When a window's rest is decoded again, on a stand-in for the engine that gives scripted answers:
// what each decode costs is an encoder pass, so the rule must end however the answers read.
#include "SorvelWhisper/WhisperChunkRecognition.h"
#include "SorvelWhisper/WhisperJournal.h"

#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

using namespace sorvel::whisper;

// Its own names: the test files build as one.
namespace window_rest {
namespace {

constexpr double rate = WhisperRecognizer::sampleRate;

std::size_t at(double seconds) {
    return std::size_t(std::llround(seconds * rate));
}

// A voice as the detector hears it: a loud tone in syllables of 0.6 s with 0.1 s between.
void speak(std::vector<float>& audio, double from, double to, float level = 0.2f) {
    for (std::size_t i = at(from); i < at(to) && i < audio.size(); ++i)
        if (std::fmod(double(i) / rate, 0.7) < 0.6) audio[i] = level * float(std::sin(2 * M_PI * 220 * double(i) / rate));
}

// Sound that is no speech: a quiet hiss with a click every 0.3 s, a tenth of a second each; the
// clicks add up to seconds of loud frames, none of them beside another.
void clatter(std::vector<float>& audio, double from, double to) {
    unsigned state = 12345;
    for (std::size_t i = at(from); i < at(to) && i < audio.size(); ++i) {
        state = state * 1103515245 + 12345;
        audio[i] = 0.004f * (float(state >> 16 & 0x7fff) / 16384.0f - 1.0f);
        if (std::fmod(double(i - at(from)) / rate, 0.3) < 0.1) audio[i] += 0.3f * float(std::sin(2 * M_PI * 1000 * double(i) / rate));
    }
}

// An answer whose words are timed up to `end` seconds into its piece (none: nothing written).
RecognizerOutput answerEndingAt(std::optional<double> end) {
    RecognizerOutput output;
    output.language = QStringLiteral("en");
    if (!end) return output;
    const double last = std::max(0.0, *end - 0.02);
    output.tokens = {{QStringLiteral(" We"), 0.0, std::min(0.4, last), std::nullopt},
                     {QStringLiteral(" spoke"), std::min(0.4, last), *end - std::min(0.4, last), std::nullopt},
                     {QStringLiteral("."), *end, 0.0, std::nullopt}};
    output.segments = {{0.0, *end, QStringLiteral(" We spoke.")}};
    output.text = QStringLiteral("We spoke.");
    return output;
}

struct JournalLines {
    JournalLines() {
        WhisperJournal::setSink([this](const QString& line) {
            const std::lock_guard lock(mutex);
            lines.append(line);
        });
    }
    ~JournalLines() { WhisperJournal::setSink({}); }
    std::mutex mutex;
    QStringList lines;
};

} // namespace

TEST(WindowRestTest, AWindowsRestIsDecodedAgainOnlyAfterProgressOnlyForSpeechAndOnceBeforeACut) {
    enum class After { speech, quietSpeech, clatter, silence };
    const struct Case {
        const char* name;
        std::optional<double> firstEnd; // the window's answer, seconds into it
        std::optional<double> restEnd;  // every later answer, seconds into its own piece
        After after;                    // what the window holds after its answer's end
        std::size_t decodes;
        bool lastOfFile = true;         // else the file goes on after the window, past a cut
        bool restsWriteATag = false;    // every later answer is «[Music]»
    } cases[] = {
        {"nothing written", std::nullopt, std::nullopt, After::speech, 1},
        {"an answer that ends where it begins", 0.0, 0.0, After::speech, 1},
        {"an answer whose times are one token off", 0.02, 0.02, After::speech, 1},
        {"an answer that ends in its first second", 0.6, 0.6, After::speech, 1},
        {"an answer that ends 2.5 s early, speech after it", 26.5 - WhisperChunkRecognition::afterLastWord, 2.0, After::speech, 2},
        // Fault mended: a quiet voice's last words (RMS 0.014, under the level that tells a line
        // from clicks) were taken for no speech, and Whisper's early end stood.
        {"the same with a quiet voice after it", 26.5 - WhisperChunkRecognition::afterLastWord, 2.0, After::quietSpeech, 2},
        // Before a cut the gap decoded over it writes those words: decoded again here, they were lost.
        {"the same before a cut", 26.5 - WhisperChunkRecognition::afterLastWord, 2.0, After::quietSpeech, 1, false},
        {"speech after it before a cut", 26.5 - WhisperChunkRecognition::afterLastWord, 2.0, After::speech, 2, false},
        {"the same with clicks and hiss after it", 26.5 - WhisperChunkRecognition::afterLastWord, 2.0, After::clatter, 1},
        {"the same with silence after it", 26.5 - WhisperChunkRecognition::afterLastWord, 2.0, After::silence, 1},
        // The file's last window goes on from each rest's end, so many times; before a cut, the
        // gap decoded over it hears what the rest left.
        {"a rest that again ends early, speech after it", 10.0, 3.0, After::speech,
         1 + WhisperChunkRecognition::restsInLastWindow},
        {"the same before a cut", 10.0, 3.0, After::speech, 2, false},
        // Fault mended: in a fan's noise each rest wrote a tag and the next went on.
        {"rests that write only a tag", 10.0, 3.0, After::speech, 2, true, true},
        {"a rest that ends at its own start", 10.0, 0.02, After::speech, 2},
        {"an answer that ends a little early", 28.5, 0.5, After::speech, 1},
    };
    constexpr double window = 29.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> audio(at(window + 3), 0.0f);
        const double written = c.firstEnd ? *c.firstEnd + WhisperChunkRecognition::afterLastWord : 0.0;
        speak(audio, 0.5, std::max(written - WhisperChunkRecognition::afterLastWord, 0.5));
        if (c.after == After::speech) speak(audio, written, window);
        if (c.after == After::quietSpeech) speak(audio, written, window, 0.02f);
        if (c.after == After::clatter) clatter(audio, written, window);
        // The window starts 3 s into the file, as a later window does.
        const AudioChunk chunk{at(3), at(window)};
        std::vector<float> samples(at(3), 0.0f);
        samples.insert(samples.end(), audio.begin(), audio.end() - std::ptrdiff_t(at(3)));
        if (!c.lastOfFile) samples.resize(samples.size() + at(5), 0.0f);

        std::size_t decodes = 0;
        const WhisperChunkRecognition::Decoder standIn = [&](const std::vector<float>&) {
            const bool rest = decodes++ > 0;
            RecognizerOutput answer = answerEndingAt(rest ? c.restEnd : c.firstEnd);
            if (rest && c.restsWriteATag) answer.text = answer.segments.front().text = QStringLiteral("[Music]");
            return answer;
        };
        JournalLines journal;
        WhisperChunkRecognition recognition;
        recognition.setFileEndsWithLastChunk(true);
        const auto pieces = recognition.recognise(samples, chunk, standIn);
        EXPECT_EQ(decodes, c.decodes);
        EXPECT_EQ(pieces.size(), c.decodes);
        if (pieces.size() != c.decodes) continue;
        // The pieces cover the window without a gap or an overlap, the rest from the last word on.
        EXPECT_EQ(pieces.front().chunk.seekOffset, chunk.seekOffset);
        EXPECT_EQ(pieces.back().chunk.seekOffset + pieces.back().chunk.length, chunk.seekOffset + chunk.length);
        for (std::size_t i = 1; i < pieces.size(); ++i)
            EXPECT_EQ(pieces[i].chunk.seekOffset, pieces[i - 1].chunk.seekOffset + pieces[i - 1].chunk.length);
        if (pieces.size() > 1) {
            EXPECT_NEAR(double(pieces[0].chunk.length) / rate, written, 1.0 / rate);
        }
        // Windows are counted, not rests.
        EXPECT_EQ(recognition.restsDecodedAgain(), c.decodes > 1 ? 1u : 0u);
        recognition.journal();
        EXPECT_EQ(journal.lines, c.decodes == 1 ? QStringList()
                                                : QStringList{"распознавание: текст окна кончился раньше речи в нём, "
                                                              "остаток распознан ещё раз в 1 из 1 окон"});
    }
}

// Several windows through one recognition: the journal counts the windows whose rest was decoded
// again among all of them, once for the file.
TEST(WindowRestTest, TheJournalCountsTheWindowsWhoseRestWasDecodedAgain) {
    // The file goes on after them: a last window's rest would be decoded more than once.
    std::vector<float> samples(at(3 * 29.0 + 5), 0.0f);
    for (int w = 0; w < 3; ++w) speak(samples, 29.0 * w + 0.5, 29.0 * (w + 1) - 0.5);
    const WhisperChunkRecognition::Decoder standIn = [](const std::vector<float>& audio) {
        // Each window's answer ends 10 s in, each rest's 2 s before its end.
        const double seconds = double(audio.size()) / rate;
        return answerEndingAt(seconds > 28 ? 10.0 : seconds - 2.0);
    };
    JournalLines journal;
    WhisperChunkRecognition recognition;
    std::size_t pieces = 0;
    for (int w = 0; w < 3; ++w) pieces += recognition.recognise(samples, {at(29.0 * w), at(29.0)}, standIn).size();
    EXPECT_EQ(pieces, 6u);
    EXPECT_EQ(recognition.windows(), 3u);
    EXPECT_EQ(recognition.restsDecodedAgain(), 3u);
    recognition.journal();
    EXPECT_EQ(journal.lines, QStringList{"распознавание: текст окна кончился раньше речи в нём, остаток распознан "
                                         "ещё раз в 3 из 3 окон"});
}

// Fault mended: whisper-tiny wrote "The important thing is to get it to the end of the week." for
// three lines of a long talk, timed its words in the window's first five seconds and went on with
// the fourth line 13 s later; the lines between were lost. An answer that goes over speech is
// decoded again in two halves, once, and the halves are kept where they write more.
TEST(WindowRestTest, AWindowWhoseAnswerWentOverSpeechIsDecodedAgainInHalves) {
    enum class Between { speech, clatter, silence };
    const struct Case {
        const char* name;
        Between between;
        // Where the answer's words go on after the gap.
        double resumes;
        // The words each half writes.
        int halfWords;
        std::size_t decodes;
        bool halved;
        double window = 24.0;
    } cases[] = {
        {"speech between two of its words", Between::speech, 17.8, 6, 3, true},
        {"the same, halves that write less", Between::speech, 17.8, 4, 3, false},
        // Words placed a few seconds apart over a line's end, as the alignment may place them.
        {"a gap under skippedSpeech", Between::speech, 7.5, 6, 1, false},
        {"clicks and hiss between them", Between::clatter, 17.8, 6, 1, false},
        {"silence between them", Between::silence, 17.8, 6, 1, false},
        // A caption's window: its halves could only be cut in its middle, through the speech.
        {"a window of twice the floor", Between::speech, 9.5, 6, 1, false, 2.0 * WhisperChunkRecognition::floorLength / rate},
    };
    constexpr double lastWordEnd = 0.2 + 0.6 * 7 + 0.4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double window = c.window;
        // Eight words by 4.6 s, then " We plan." for 5 s from where it resumes; the period after
        // the eighth is timed with the word after the gap, as the engine times it.
        RecognizerOutput skipping;
        skipping.language = QStringLiteral("en");
        QString early;
        for (const char* word : {" One", " two", " three", " four", " five", " six", " seven", " eight"}) {
            skipping.tokens.push_back({QString::fromUtf8(word), 0.2 + 0.6 * double(skipping.tokens.size()), 0.4, std::nullopt});
            early += QString::fromUtf8(word);
        }
        skipping.tokens.push_back({QStringLiteral("."), c.resumes, 0.0, std::nullopt});
        skipping.tokens.push_back({QStringLiteral(" We"), c.resumes, 0.4, std::nullopt});
        skipping.tokens.push_back({QStringLiteral(" plan"), c.resumes + 0.4, 4.4, std::nullopt});
        skipping.tokens.push_back({QStringLiteral("."), c.resumes + 5.1, 0.0, std::nullopt});
        skipping.segments = {{0.0, 5.0, early + QStringLiteral(".")}, {5.0, 5.0, QStringLiteral(" We plan.")}};
        skipping.text = (early + QStringLiteral(". We plan.")).trimmed();
        std::vector<float> audio(at(window), 0.0f);
        speak(audio, 0.2, lastWordEnd);
        if (c.between == Between::speech) speak(audio, lastWordEnd, std::min(11.0, c.resumes));
        if (c.between == Between::speech && c.resumes > 11.6) speak(audio, 11.6, c.resumes);
        if (c.between == Between::clatter) clatter(audio, lastWordEnd + 0.6, c.resumes - 0.2);
        speak(audio, c.resumes, c.resumes + 5.1);
        // Every decode after the first answers as a half would, without a gap.
        RecognizerOutput half;
        half.language = QStringLiteral("en");
        for (int w = 0; w < c.halfWords; ++w) half.tokens.push_back({QStringLiteral(" word"), 0.5 + 0.6 * w, 0.4, std::nullopt});
        half.segments = {{0.0, 0.5 + 0.6 * c.halfWords, QStringLiteral(" word").repeated(c.halfWords)}};
        half.text = half.segments[0].text.trimmed();
        std::size_t decodes = 0;
        const WhisperChunkRecognition::Decoder standIn = [&](const std::vector<float>&) {
            return decodes++ == 0 ? skipping : half;
        };
        JournalLines journal;
        WhisperChunkRecognition recognition;
        const auto pieces = recognition.recognise(audio, {0, at(window)}, standIn);
        EXPECT_EQ(decodes, c.decodes);
        recognition.journal();
        if (!c.halved) {
            ASSERT_EQ(pieces.size(), 1u);
            EXPECT_EQ(pieces[0].output.text, skipping.text);
            EXPECT_EQ(journal.lines, QStringList());
            continue;
        }
        // Two halves cut in the quiet between them, covering the window; nothing of the first answer.
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_EQ(pieces[0].chunk.seekOffset, 0u);
        EXPECT_NEAR(double(pieces[0].chunk.length) / rate, 11.3, 0.31);
        EXPECT_EQ(pieces[1].chunk.seekOffset, pieces[0].chunk.length);
        EXPECT_EQ(pieces[1].chunk.seekOffset + pieces[1].chunk.length, at(window));
        for (const auto& piece : pieces) EXPECT_EQ(piece.output.text, half.text);
        EXPECT_EQ(recognition.halvedAfterSkips(), 1u);
        EXPECT_EQ(recognition.restsDecodedAgain(), 0u);
        EXPECT_EQ(journal.lines, QStringList{"распознавание: текст окна прошёл мимо речи в нём, окно распознано ещё раз "
                                             "двумя половинами в 1 из 1 окон"});
    }
}

} // namespace window_rest

namespace padded_cap {
namespace {

constexpr double rate = WhisperRecognizer::sampleRate;

// An answer of one segment a second from 0 up to `to` seconds, each a word of its own up to
// `loopFrom` and the same word after it (a loop), one token a segment, each segment 1.5 s long.
RecognizerOutput wordsUpTo(int to, int loopFrom, bool atCap) {
    static const QStringList words = QStringLiteral(
        "время люди город работа вопрос дело жизнь рука день глаз место лицо друг сторона дом слово голова мир ночь страна")
                                          .split(QLatin1Char(' '));
    RecognizerOutput output;
    output.language = QStringLiteral("ru");
    for (int second = 0; second < to; ++second) {
        const QString text =
            QStringLiteral(" %1.").arg(second >= loopFrom ? QStringLiteral("повтор") : words[second % words.size()]);
        output.segments.push_back({double(second), 1.5, text});
        output.tokens.push_back({text, double(second), 1.5, std::nullopt});
        output.text += text;
    }
    output.reachedTokenCap = atCap;
    return output;
}

} // namespace

// Speech denser than the engine's 6 tokens a second (Russian said at an everyday pace) uses up the
// cap of a short piece with no loop in it: the piece is decoded again with as much silence after
// it, as Whisper pads every input, for twice the cap, and what the model wrote in the silence is
// no part of it. A loop, or a piece already as long as the engine's longest input, is split as
// before.
TEST(PaddedCapTest, APieceAtTheCapWithNoLoopIsDecodedAgainWithSilenceAfterIt) {
    const std::size_t tenSeconds = std::size_t(10 * rate);
    const struct Case {
        const char* name;
        std::size_t length;
        int loopFrom;     // the first answers repeat one word from this second on (a loop)
        int paddedUpTo;   // the padded answer's segments run to this second (the piece ends at 10)
        bool paddedAtCap; // the padded answer uses up its cap too
        bool paddedLoops; // ... repeating one word
        std::size_t decodes;
        std::size_t padded;
        std::size_t pieces;
    } cases[] = {
        {"dense speech, written whole once padded", tenSeconds, 1000, 10, false, false, 2, 1, 1},
        {"the padded answer writes on into the silence", tenSeconds, 1000, 13, false, false, 2, 1, 1},
        // Decoded, padded, then each half so, and kept at the floor.
        {"still at the cap once padded", tenSeconds, 1000, 10, true, false, 6, 3, 2},
        // Fault mended: the fixture model's text never ends, and padded it looped up to the
        // longer cap, which the filter dropped whole as gibberish; the cut answers are kept.
        {"a loop once padded", tenSeconds, 1000, 10, true, true, 6, 3, 2},
        {"a loop", tenSeconds, 0, 10, false, false, 3, 0, 2},
        // Fault mended: whisper-small ended a long text in «…Council-hei-na-hei-na…» up to the
        // cap, which compressed as a whole to 2.0, and its padded decode wrote less.
        {"a loop after words of their own", std::size_t(20 * rate), 5, 10, false, false, 7, 0, 4},
        // Split as before; its halves are short enough to be padded.
        {"a piece as long as the engine's longest input", WhisperRecognizer::longestWhole, 1000, 10, false, false, 5, 2,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples(c.length);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.1f * float(std::sin(double(i) * 0.05));
        std::size_t decodes = 0;
        std::size_t lastPlain = 0;
        bool silenceAfter = true;
        const WhisperChunkRecognition::Decoder standIn = [&](const std::vector<float>& audio) {
            ++decodes;
            // Followed by as much silence again, up to the engine's longest input.
            const bool padded = lastPlain > 0 && audio.size() == std::min(WhisperRecognizer::longestWhole, 2 * lastPlain) &&
                                audio[lastPlain] == 0.0f;
            if (!padded) {
                lastPlain = audio.size();
                return wordsUpTo(std::max(10, int(double(audio.size()) / rate * 0.6)), c.loopFrom, true);
            }
            // What follows the piece is silence.
            silenceAfter = silenceAfter && std::all_of(audio.begin() + std::ptrdiff_t(lastPlain), audio.end(),
                                                       [](float sample) { return sample == 0.0f; });
            const int seconds = int(double(lastPlain) / rate);
            if (c.paddedLoops) return wordsUpTo(20, 0, true);
            return wordsUpTo(c.paddedAtCap ? 5 : seconds + c.paddedUpTo - 10, 1000, c.paddedAtCap);
        };
        WhisperChunkRecognition recognition;
        const auto pieces = recognition.recognise(samples, {0, samples.size()}, standIn);
        EXPECT_EQ(decodes, c.decodes);
        EXPECT_EQ(recognition.paddedToTheCap(), c.padded);
        EXPECT_TRUE(silenceAfter);
        ASSERT_EQ(pieces.size(), c.pieces);
        // Padded answers are cut back to their pieces (the stand-in's plain ones run on past them);
        // a looping one is not kept.
        for (const auto& piece : pieces) {
            EXPECT_EQ(piece.output.text.contains(QStringLiteral("повтор")), c.loopFrom < 1000);
            if (c.padded == 0 || c.paddedLoops) continue;
            const double seconds = double(piece.chunk.length) / rate;
            for (const auto& segment : piece.output.segments) EXPECT_LE(segment.start + segment.duration, seconds);
            for (const auto& token : piece.output.tokens) EXPECT_LE(*token.start + *token.duration, seconds);
        }
        if (c.pieces != 1) continue;
        // Written whole, and nothing of it from the silence.
        const RecognizerOutput& kept = pieces.front().output;
        EXPECT_FALSE(kept.reachedTokenCap);
        EXPECT_EQ(kept.segments.size(), 10u);
        EXPECT_EQ(kept.tokens.size(), 10u);
        EXPECT_EQ(kept.text, wordsUpTo(10, 1000, false).text);
    }
}

// After speech that filled the cap (a caption window 1.5 s after the last), a piece is decoded
// padded first: its answer is kept where it needed the room, so the plain decode is not spent;
// else the piece is decoded plainly, and the padded answer is never decoded twice.
TEST(PaddedCapTest, APiecePaddedFirstKeepsItsAnswerOnlyWhereItNeededTheRoom) {
    const std::size_t eightSeconds = std::size_t(8 * rate); // a plain cap of 48, under twice the floor
    // One segment a second up to `to`, of `tokens` tokens each (its word, then pieces that show
    // nothing).
    const auto answer = [](int to, int tokens, bool atCap, bool loops) {
        RecognizerOutput output = wordsUpTo(to, loops ? 0 : 1000, atCap);
        output.tokens.clear();
        for (const auto& segment : output.segments)
            for (int t = 0; t < tokens; ++t)
                output.tokens.push_back({t == 0 ? segment.text : QString(), segment.start, 1.0, std::nullopt});
        return output;
    };
    const struct Case {
        const char* name;
        RecognizerOutput padded;
        RecognizerOutput plain;
        std::size_t decodes;
        std::size_t kept; // padded answers kept
        const char* pieceFrom;
    } cases[] = {
        {"dense speech: the padded answer alone", answer(12, 5, false, false), answer(8, 5, true, false), 1, 1, "padded"},
        {"sparse speech: decoded plainly too", answer(8, 1, false, false), answer(8, 1, false, false), 2, 0, "plain"},
        {"the plain decode reaches its cap: the padded answer is kept, not decoded again", answer(8, 1, false, false),
         answer(8, 5, true, false), 2, 1, "padded"},
        {"a padded loop up to its cap: the plain answer, not padded again", answer(20, 5, true, true),
         answer(8, 5, true, false), 2, 0, "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples(eightSeconds);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.1f * float(std::sin(double(i) * 0.05));
        std::size_t decodes = 0;
        const WhisperChunkRecognition::Decoder standIn = [&](const std::vector<float>& audio) {
            ++decodes;
            RecognizerOutput output = audio.size() == 2 * eightSeconds ? c.padded : c.plain;
            output.language = audio.size() == 2 * eightSeconds ? QStringLiteral("padded") : QStringLiteral("plain");
            return output;
        };
        WhisperChunkRecognition recognition;
        recognition.setPaddedFirst(true);
        const auto pieces = recognition.recognise(samples, {0, samples.size()}, standIn);
        EXPECT_EQ(decodes, c.decodes);
        EXPECT_EQ(recognition.paddedAnswersKept(), c.kept);
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces.front().output.language, QLatin1String(c.pieceFrom));
        // Nothing kept from the silence after the piece.
        for (const auto& segment : pieces.front().output.segments) EXPECT_LT(segment.start, 8.0);
    }
}

// large-v3-turbo writes its pieces as Whisper's own input has them only within the whole 30 s:
// each piece is decoded once, followed by silence up to the engine's longest input, and what the
// model wrote in the silence goes. A piece as long as that input is decoded as it is, and the
// smaller models' pieces stay plain.
TEST(PaddedCapTest, APieceHeardWithinTheWholeInputIsDecodedOnceWithSilenceAfterIt) {
    const struct Case {
        const char* name;
        bool whole;
        std::size_t length;
        std::size_t heard; // what the stand-in was given
    } cases[] = {
        {"an 8-second piece", true, std::size_t(8 * rate), WhisperRecognizer::longestWhole},
        {"a piece of the whole input", true, WhisperRecognizer::longestWhole, WhisperRecognizer::longestWhole},
        {"a smaller model's piece", false, std::size_t(8 * rate), std::size_t(8 * rate)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples(c.length);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.1f * float(std::sin(double(i) * 0.05));
        std::vector<std::size_t> heard;
        bool silenceAfter = true;
        const WhisperChunkRecognition::Decoder standIn = [&](const std::vector<float>& audio) {
            heard.push_back(audio.size());
            silenceAfter = silenceAfter && std::all_of(audio.begin() + std::ptrdiff_t(std::min(audio.size(), c.length)),
                                                       audio.end(), [](float sample) { return sample == 0.0f; });
            // Words a second up to 2 s past the piece, as a model writes on into silence.
            return wordsUpTo(int(double(c.length) / rate) + 2, 1000, false);
        };
        WhisperChunkRecognition recognition;
        recognition.setWholeWindows(c.whole);
        const auto pieces = recognition.recognise(samples, {0, samples.size()}, standIn);
        EXPECT_EQ(heard, std::vector<std::size_t>{c.heard});
        EXPECT_TRUE(silenceAfter);
        ASSERT_EQ(pieces.size(), 1u);
        const double seconds = double(c.length) / rate;
        if (c.heard > c.length)
            for (const auto& segment : pieces.front().output.segments) EXPECT_LE(segment.start + segment.duration, seconds);
        EXPECT_EQ(recognition.paddedToTheCap(), 0u);
    }
}

} // namespace padded_cap
