// A talk of one real voice, long enough for several windows, through the file transcription the
// worker runs on the hub's whisper-tiny: the encoder passes it takes against its windows, and the
// words around every cut between two windows.
#include "RealSpeech.h"
#include "SpeechFiles.h"
#include "SpokenCorpus.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/LocalWhisperTokenizer.h"
#include "SorvelWhisper/PackedSpeech.h"
#include "SorvelWhisper/VoiceActivityChunker.h"
#include "SorvelWhisper/WhisperBatchTranscription.h"
#include "SorvelWhisper/WhisperChunkRecognition.h"
#include "SorvelWhisper/WhisperJournal.h"
#include "SorvelWhisper/WhisperRecognizer.h"
#include "SorvelWhisper/WhisperTokenizerFile.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <mutex>
#include <optional>

using namespace sorvel;
using namespace sorvel::whisper;

// Its own names: the test files build as one.
namespace real_talk {
namespace {

constexpr double rate = WhisperRecognizer::sampleRate;
// Within this of a cut a word counts as at the cut.
constexpr double nearCut = 2.0;

struct Window {
    std::vector<float> samples;
    double start = 0; // on the recording's clock
};

// The windows the transcription decodes: the speech packed, cut close to the window at pauses,
// those with speech.
std::vector<Window> windowsOf(const QString& file) {
    const std::vector<float> recording = AudioDecoder::decode(file);
    const PackedSpeech packing = PackedSpeech::of(recording);
    const std::vector<float> packed = packing.samples(recording);
    std::vector<Window> windows;
    for (const AudioChunk& chunk : WhisperBatchTranscription::chunk(packed)) {
        std::vector<float> samples(packed.begin() + std::ptrdiff_t(chunk.seekOffset),
                                   packed.begin() + std::ptrdiff_t(chunk.seekOffset + chunk.length));
        if (!VoiceActivityChunker().holdsSpeech(samples)) continue;
        windows.push_back({std::move(samples), packing.toRecording(double(chunk.seekOffset) / rate, PackedSpeech::Edge::start)});
    }
    return windows;
}

// A file heard as the worker hears it, beside each of its windows heard alone.
struct Heard {
    std::vector<Window> windows;
    QStringList alone;
    TranscriptionResult result;
    QStringList journal;
    std::size_t passes = 0;
};

Heard hear(const QString& file, const QString& model) {
    Heard heard;
    heard.windows = windowsOf(file);
    const auto alone = WhisperRecognizer::create(model, QStringLiteral("en"), 2);
    for (const Window& window : heard.windows) heard.alone += test::normalisedWords(alone->decode(window.samples).text);
    std::mutex journalMutex;
    WhisperJournal::setSink([&](const QString& line) {
        const std::lock_guard lock(journalMutex);
        heard.journal.append(line);
    });
    const auto recognizer = WhisperRecognizer::create(model, QStringLiteral("en"), 2);
    const LocalWhisperTokenizer tokenizer(WhisperTokenizerFile::load(model));
    heard.result = WhisperBatchTranscription::run(file, *recognizer, &tokenizer, WhisperDecodingOptions{}, {}, {});
    WhisperJournal::setSink({});
    heard.passes = recognizer->encoderPasses();
    return heard;
}

// The words said within nearCut of a cut between two windows that the result lost where `alone`
// holds them, or holds twice.
test::WordsAroundCuts aroundCuts(const test::WordsAroundCuts::Timed& said, const Heard& heard, const QStringList& alone) {
    std::vector<double> cuts;
    for (std::size_t w = 1; w < heard.windows.size(); ++w) cuts.push_back(heard.windows[w].start);
    test::WordsAroundCuts::Timed record;
    for (const TranscriptionSegment& segment : heard.result.segments)
        for (const TranscriptionWord& word : segment.words) record.add(word.text, (word.startTime + word.endTime) / 2);
    EXPECT_FALSE(record.words.isEmpty());
    const test::WordsAroundCuts around = test::WordsAroundCuts::of(said, alone, record, cuts, nearCut);
    std::cout << "cuts:";
    for (const double cut : cuts) std::cout << " " << cut;
    std::cout << "\nwords lost around the cuts: " << around.lost.join(' ').toStdString() << " (" << around.lost.size()
              << "), doubled: " << around.doubled.size() << " (of " << said.words.size() << " said; the record gets "
              << around.recordErrors << " wrong, the windows alone " << around.aloneErrors << ")\n";
    return around;
}

// What was said, each word timed by its share of its line.
template <typename Lines>
test::WordsAroundCuts::Timed saidIn(const Lines& lines) {
    test::WordsAroundCuts::Timed said;
    for (const auto& line : lines) {
        const QStringList words = test::normalisedWords(line.text);
        for (qsizetype i = 0; i < words.size(); ++i)
            said.add(words[i], line.start + (double(i) + 0.5) / double(words.size()) * (line.end - line.start));
    }
    return said;
}

} // namespace

TEST(RealTalkWindowsTest, EachWindowButTheLastCostsAtMostOnePassMoreAndKeepsTheWordsAroundItsCuts) {
    const test::OneVoiceTalk& talk = test::OneVoiceTalk::get(100);
    const Heard heard = hear(talk.path, test::realModel(QStringLiteral("whisper-tiny-int8")));
    const std::size_t windows = heard.windows.size();
    ASSERT_GE(windows, 3u) << "the talk must hold several windows";

    // At most one pass more than the windows, but the file's last window, which has no cut after
    // it to hear what its rest left and so may take a rest more than once; the journal says how
    // many windows took one.
    const std::size_t lastRests = whisper::WhisperChunkRecognition::restsInLastWindow - 1;
    std::cout << windows << " windows, " << heard.passes << " encoder passes\n";
    EXPECT_GE(heard.passes, windows);
    EXPECT_LE(heard.passes, 2 * windows + lastRests);
    const QRegularExpression counted(QStringLiteral("остаток распознан ещё раз в (\\d+) из (\\d+) окон"));
    std::size_t again = 0;
    for (const QString& line : heard.journal)
        if (const auto match = counted.match(line); match.hasMatch()) {
            again = match.captured(1).toUInt();
            EXPECT_EQ(match.captured(2).toUInt(), windows) << line.toStdString();
        }
    // Speech at a cut that neither window wrote is decoded once more: a pass, and at most a rest's.
    const QRegularExpression gapsCounted(QStringLiteral("распознана ещё раз в (\\d+) из (\\d+) стыков"));
    std::size_t gaps = 0;
    for (const QString& line : heard.journal)
        if (const auto match = gapsCounted.match(line); match.hasMatch()) {
            gaps = match.captured(1).toUInt();
            EXPECT_EQ(match.captured(2).toUInt(), windows - 1) << line.toStdString();
        }
    std::cout << gaps << " gaps at cuts decoded again\n";
    EXPECT_GE(heard.passes, windows + again + gaps) << heard.journal.join('\n').toStdString();
    EXPECT_LE(heard.passes, windows + again + lastRests + 2 * gaps) << heard.journal.join('\n').toStdString();

    const test::WordsAroundCuts around = aroundCuts(saidIn(talk.lines), heard, heard.alone);
    EXPECT_EQ(around.lost, QStringList());
    EXPECT_EQ(around.doubled, QStringList());
}

// Two voices answering each other in one imported file: each window alone leaves out the words it
// hears cut off at its end or start, which are then in neither; every word said about the cut is
// in the result.
TEST(RealTalkWindowsTest, TheWordsAtTheCutsOfAnImportedDialogAreKept) {
    const test::Situation& dialog = test::corpusSituation(QStringLiteral("dialog"));
    const Heard heard = hear(dialog.meeting.mixed, test::realModel(QStringLiteral("whisper-tiny-int8")));
    ASSERT_GE(heard.windows.size(), 2u) << "the dialog must hold a cut";
    const test::WordsAroundCuts::Timed said = saidIn(dialog.meeting.turns);
    const test::WordsAroundCuts around = aroundCuts(said, heard, said.words);
    EXPECT_EQ(around.lost, QStringList());
    EXPECT_EQ(around.doubled, QStringList());
}

// Ten seconds of dense speech (a voice saying numbers, names and dates, played faster, as a
// caption's window may hold a quick speaker) use up the engine's cap of 6 tokens a second. Our own
// loop goes on past it in the same encoder pass, as far as the window padded to twice its length
// would let it: the engine's text and the segments it wrote whole before its cap written the same,
// times and all, and the rest after them; a window under the cap written exactly as the engine
// writes it. Played 1.5 times as fast, the cap mostly cut only a window's last word or its closing
// mark; at 1.7 every window that used it up gained words past it, 7 of 7 (some of them must).
TEST(RealTalkWindowsTest, AWindowOfDenseSpeechIsDecodedPastTheEnginesCapInOnePass) {
    // One thread: the same window is encoded alike at every pass.
    const auto recognizer = WhisperRecognizer::create(test::realModel(QStringLiteral("whisper-tiny-int8")), "en", 1);
    ASSERT_TRUE(recognizer->decodesPastTheCap());
    // Greedy: a longer decode is then the shorter one and more.
    recognizer->setFallback({});
    const QTemporaryDir dir;
    const QString quick = dir.filePath(QStringLiteral("quick.wav"));
    // Without dither, which sox would draw anew at every run.
    test::SpeechFiles::run(QStringLiteral("sox"), {QStringLiteral("-D"), test::corpusSituation(QStringLiteral("numbers")).meeting.mixed,
                                                   quick, QStringLiteral("tempo"), QStringLiteral("1.7")});
    const std::vector<float> meeting = AudioDecoder::decode(quick);
    const std::size_t length = 10 * std::size_t(rate);
    std::optional<std::vector<float>> ended;
    int cut = 0;
    int gained = 0;
    for (std::size_t from = 0; from + length <= meeting.size(); from += length / 4) {
        SCOPED_TRACE(from / std::size_t(rate));
        const std::vector<float> window(meeting.begin() + std::ptrdiff_t(from), meeting.begin() + std::ptrdiff_t(from + length));
        const RecognizerOutput plain = recognizer->decode(window);
        const std::size_t passes = recognizer->encoderPasses();
        const RecognizerOutput whole = recognizer->decode(window, recognizer->tokenCap(2 * window.size()));
        EXPECT_EQ(recognizer->encoderPasses(), passes + 1);
        std::cout << from / std::size_t(rate) << " s: the engine «" << plain.text.toStdString() << "»"
                  << (plain.reachedTokenCap ? " (cut)" : "") << ", past its cap «" << whole.text.toStdString() << "»"
                  << (whole.reachedTokenCap ? " (cut)" : "") << "\n";
        if (!plain.reachedTokenCap) {
            EXPECT_EQ(whole.text, plain.text);
            EXPECT_EQ(whole.segments.size(), plain.segments.size());
            continue;
        }
        ++cut;
        ASSERT_GE(whole.segments.size(), plain.segments.size());
        for (std::size_t s = 0; s + 1 < plain.segments.size(); ++s) {
            EXPECT_EQ(whole.segments[s].text, plain.segments[s].text);
            EXPECT_NEAR(whole.segments[s].start, plain.segments[s].start, 1e-6);
            EXPECT_NEAR(whole.segments[s].duration, plain.segments[s].duration, 1e-6);
        }
        // The engine's last token may be half a letter.
        EXPECT_TRUE(whole.text.startsWith(plain.text.chopped(1))) << plain.text.toStdString();
        const auto words = test::normalisedWords(whole.text).size();
        const auto engines = test::normalisedWords(plain.text).size();
        EXPECT_GE(words, engines);
        gained += words > engines ? 1 : 0;
        if (!whole.reachedTokenCap && !ended) ended = window;
    }
    std::cout << cut << " windows used up the engine's cap, " << gained << " of them gained words past it\n";
    EXPECT_GT(gained, 0);
    ASSERT_TRUE(ended) << "no window past the engine's cap was written to its end";

    // A buffer's recognition (captions, dictation) takes that one pass for such a window, where a
    // file's pads it and decodes it again.
    for (const int sampleLength : {0, 224}) {
        SCOPED_TRACE(sampleLength);
        WhisperChunkRecognition recognition(*recognizer);
        recognition.setSampleLength(sampleLength);
        const std::size_t passes = recognizer->encoderPasses();
        const auto pieces = recognition.recognise(*ended, {0, length});
        EXPECT_EQ(recognition.paddedToTheCap(), sampleLength > 0 ? 0u : 1u);
        EXPECT_EQ(recognizer->encoderPasses() - passes, pieces.size() + recognition.paddedToTheCap());
        for (const auto& piece : pieces) EXPECT_FALSE(piece.output.reachedTokenCap);
    }
}

} // namespace real_talk
