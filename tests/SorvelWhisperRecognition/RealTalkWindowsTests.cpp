// A talk of one real voice, long enough for several windows, through the file transcription the
// worker runs on the hub's whisper-tiny: the encoder passes it takes against its windows, and the
// words around every cut between two windows.
#include "RealSpeech.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/LocalWhisperTokenizer.h"
#include "SorvelWhisper/PackedSpeech.h"
#include "SorvelWhisper/VoiceActivityChunker.h"
#include "SorvelWhisper/WhisperBatchTranscription.h"
#include "SorvelWhisper/WhisperJournal.h"
#include "SorvelWhisper/WhisperRecognizer.h"
#include "SorvelWhisper/WhisperTokenizerFile.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <iostream>
#include <mutex>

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

} // namespace

TEST(RealTalkWindowsTest, EachWindowCostsAtMostOnePassMoreAndKeepsTheWordsAroundItsCuts) {
    const test::OneVoiceTalk& talk = test::OneVoiceTalk::get(100);
    const QString model = test::realModel(QStringLiteral("whisper-tiny-int8"));
    const std::vector<Window> windows = windowsOf(talk.path);
    ASSERT_GE(windows.size(), 3u) << "the talk must hold several windows";

    // What was said, each word timed by its share of its line.
    test::WordsAroundCuts::Timed said;
    for (const test::OneVoiceTalk::Line& line : talk.lines) {
        const QStringList words = test::normalisedWords(line.text);
        for (qsizetype i = 0; i < words.size(); ++i)
            said.add(words[i], line.start + (double(i) + 0.5) / double(words.size()) * (line.end - line.start));
    }

    // What the engine writes for each window heard alone.
    const auto alone = WhisperRecognizer::create(model, QStringLiteral("en"), 2);
    QStringList aloneWords;
    for (const Window& window : windows) aloneWords += test::normalisedWords(alone->decode(window.samples).text);

    QStringList journal;
    std::mutex journalMutex;
    WhisperJournal::setSink([&](const QString& line) {
        const std::lock_guard lock(journalMutex);
        journal.append(line);
    });
    const auto recognizer = WhisperRecognizer::create(model, QStringLiteral("en"), 2);
    const LocalWhisperTokenizer tokenizer(WhisperTokenizerFile::load(model));
    const TranscriptionResult result =
        WhisperBatchTranscription::run(talk.path, *recognizer, &tokenizer, WhisperDecodingOptions{}, {}, {});
    WhisperJournal::setSink({});

    // At most one pass more than the windows, and the journal says how many windows took it.
    const std::size_t passes = recognizer->encoderPasses();
    std::cout << windows.size() << " windows, " << passes << " encoder passes\n";
    EXPECT_GE(passes, windows.size());
    EXPECT_LE(passes, 2 * windows.size());
    const QRegularExpression counted(QStringLiteral("остаток распознан ещё раз в (\\d+) из (\\d+) окон"));
    std::size_t again = 0;
    for (const QString& line : journal)
        if (const auto match = counted.match(line); match.hasMatch()) {
            again = match.captured(1).toUInt();
            EXPECT_EQ(match.captured(2).toUInt(), windows.size()) << line.toStdString();
        }
    // Speech at a cut that neither window wrote is decoded once more: a pass, and at most a rest's.
    const QRegularExpression gapsCounted(QStringLiteral("распознана ещё раз в (\\d+) из (\\d+) стыков"));
    std::size_t gaps = 0;
    for (const QString& line : journal)
        if (const auto match = gapsCounted.match(line); match.hasMatch()) {
            gaps = match.captured(1).toUInt();
            EXPECT_EQ(match.captured(2).toUInt(), windows.size() - 1) << line.toStdString();
        }
    std::cout << gaps << " gaps at cuts decoded again\n";
    EXPECT_GE(passes, windows.size() + again + gaps) << journal.join('\n').toStdString();
    EXPECT_LE(passes, windows.size() + again + 2 * gaps) << journal.join('\n').toStdString();

    // The cuts between two windows.
    std::vector<double> cuts;
    for (std::size_t w = 1; w < windows.size(); ++w) cuts.push_back(windows[w].start);
    test::WordsAroundCuts::Timed record;
    for (const TranscriptionSegment& segment : result.segments)
        for (const TranscriptionWord& word : segment.words) record.add(word.text, (word.startTime + word.endTime) / 2);
    ASSERT_FALSE(record.words.isEmpty());
    const test::WordsAroundCuts around = test::WordsAroundCuts::of(said, aloneWords, record, cuts, nearCut);
    std::cout << "cuts:";
    for (const double cut : cuts) std::cout << " " << cut;
    std::cout << "\nwords lost around the cuts: " << around.lost.size() << ", doubled: " << around.doubled.size() << " (of "
              << said.words.size() << " said; the record gets " << around.recordErrors << " wrong, the windows alone "
              << around.aloneErrors << ")\n";
    EXPECT_EQ(around.lost, QStringList());
    EXPECT_EQ(around.doubled, QStringList());
}

} // namespace real_talk
