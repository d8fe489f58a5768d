#include "JournalFiles.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SpeakerFixture.h"
#include "People/Voiceprints.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

using namespace sorvel;
using proto::Voiceprints;
using test::TwoVoiceRecording;

struct RecordingFormat {
    const char* name;
    QStringList arguments;
};

const std::vector<RecordingFormat>& recordingFormats() {
    static const std::vector<RecordingFormat> formats{
        {"two-voices-44k-stereo.wav", {"-ar", "44100", "-ac", "2"}},
        {"two-voices-48k-stereo.caf", {"-ar", "48000", "-ac", "2", "-c:a", "pcm_f32le"}},
        {"two-voices-44k-stereo.m4a", {"-ar", "44100", "-ac", "2", "-c:a", "aac", "-b:a", "128k"}},
        {"two-voices-48k-stereo.m4a", {"-ar", "48000", "-ac", "2", "-c:a", "aac", "-b:a", "128k"}},
    };
    return formats;
}

double correlation(const std::vector<float>& piece, const std::vector<float>& whole, std::ptrdiff_t from) {
    double both = 0, left = 0, right = 0;
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(piece.size()); ++i) {
        const std::ptrdiff_t at = from + i;
        if (at < 0 || at >= std::ptrdiff_t(whole.size())) continue;
        both += double(piece[std::size_t(i)]) * whole[std::size_t(at)];
        left += double(piece[std::size_t(i)]) * piece[std::size_t(i)];
        right += double(whole[std::size_t(at)]) * whole[std::size_t(at)];
    }
    return left > 0 && right > 0 ? both / std::sqrt(left * right) : 0;
}

// The stretch lines up with the same stretch of a whole-file decode to the 16 kHz sample (a
// fresh resampler may sample it at another phase within that sample).
void expectAlignedAt(const std::vector<float>& piece, const std::vector<float>& whole, std::size_t from) {
    const double here = correlation(piece, whole, std::ptrdiff_t(from));
    EXPECT_GT(here, 0.9);
    for (int lag : {-2, -1, 1, 2})
        EXPECT_GT(here, correlation(piece, whole, std::ptrdiff_t(from) + lag)) << lag;
}

TEST(VoiceprintSamples, ReadExactStretchesOfEveryFormat) {
    for (const auto& format : recordingFormats()) {
        SCOPED_TRACE(format.name);
        const QString path = TwoVoiceRecording::converted(QLatin1String(format.name), format.arguments);
        const auto whole = whisper::AudioDecoder::decode(path);
        const double duration = double(whole.size()) / 16000;

        for (const double at : {3.0, 7.3, 20.0}) {
            const auto middle = Voiceprints::samples(path, at, 2.5);
            ASSERT_EQ(middle.size(), 40000u) << at;
            expectAlignedAt(middle, whole, std::size_t(std::llround(at * 16000)));
        }

        // A negative start reads from the beginning.
        const auto first = Voiceprints::samples(path, -3, 1);
        ASSERT_EQ(first.size(), 16000u);
        expectAlignedAt(first, whole, 0);

        // Cut at the end of the file; nothing from past it.
        const auto tail = Voiceprints::samples(path, duration - 1, 5);
        EXPECT_NEAR(double(tail.size()), 16000.0, 16.0);
        EXPECT_TRUE(Voiceprints::samples(path, duration + 0.5, 2).empty());
        EXPECT_TRUE(Voiceprints::samples(path, 1, 0).empty());
    }
    EXPECT_THROW(Voiceprints::samples(QStringLiteral("/nowhere/voice.m4a"), 0, 1), ForeignError);
}

class VoiceClipTest : public test::HomeTest {
protected:
    QString clips() const {
        return storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Voices");
    }
};

TEST_F(VoiceClipTest, SavesFloatMonoCafNamedByAnUpperCaseUuid) {
    EXPECT_EQ(Voiceprints::saveClip(std::vector<float>(16000, 0.25f)), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(clips()));

    std::vector<float> samples(16001);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(std::sin(double(i) * 0.05) * 0.5);
    const auto name = Voiceprints::saveClip(samples);
    ASSERT_TRUE(name);
    static const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.caf$"));
    EXPECT_TRUE(form.match(*name).hasMatch()) << name->toStdString();

    SF_INFO info{};
    SNDFILE* file =
        sf_open(QFile::encodeName(clips() + QLatin1Char('/') + *name).constData(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.samplerate, 16000);
    EXPECT_EQ(info.channels, 1);
    ASSERT_EQ(info.frames, 16001);
    std::vector<float> back(16001);
    EXPECT_EQ(sf_readf_float(file, back.data(), 16001), 16001);
    sf_close(file);
    EXPECT_EQ(back, samples);
}

TEST_F(VoiceClipTest, AClipThatCannotBeWrittenIsJournalledAndGivesNothing) {
    QDir().mkpath(QFileInfo(clips()).path());
    QFile blocker(clips());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(Voiceprints::saveClip(std::vector<float>(20000, 0.1f)), std::nullopt);
    const QStringList lines = test::readLines(proto::Trace::filePath());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(
        test::withoutTime(lines.last()).startsWith(QStringLiteral("ОТКАЗ · голоса: не сохранил отрезок - ")))
        << lines.last().toStdString();
}

TEST_F(VoiceClipTest, DropDeletesOnlyAClipOfTheClipsFolder) {
    const auto name = Voiceprints::saveClip(std::vector<float>(20000, 0.1f));
    ASSERT_TRUE(name);
    const QString outside =
        storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/proto-voices.json");
    QFile kept(outside);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    const QString lowerCase = clips() + QLatin1Char('/') + name->toLower();
    QFile::copy(clips() + QLatin1Char('/') + *name, lowerCase);

    for (const QString& refused :
         {QStringLiteral("../proto-voices.json"), name->toLower(), QStringLiteral("x.caf"),
          QString(*name).replace(QStringLiteral(".caf"), QStringLiteral(".json"))})
        Voiceprints::drop(refused);
    Voiceprints::drop(std::nullopt);
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(lowerCase));
    EXPECT_TRUE(QFile::exists(clips() + QLatin1Char('/') + *name));

    Voiceprints::drop(*name);
    EXPECT_FALSE(QFile::exists(clips() + QLatin1Char('/') + *name));
    // A clip already gone is no failure.
    Voiceprints::drop(*name);
}

TEST(VoiceprintChunks, EndTheLastTurnAtTheRecordsOwnAudio) {
    const auto& recording = TwoVoiceRecording::get();
    auto& records = Voiceprints::records();
    records.turns = [](qint64 item) {
        return item == 42 ? std::vector<Voiceprints::TurnStart>{{1, 0.0}, {3, 10.0}}
                          : std::vector<Voiceprints::TurnStart>{};
    };
    records.audio = [&](qint64 item) {
        return item == 42 ? std::optional<QString>(recording.path) : std::nullopt;
    };
    const auto chunks = Voiceprints::cleanChunks(42, 3);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_DOUBLE_EQ(chunks[0].start, 10.25);
    // The recording runs well past 22 s: the chunk is capped, not cut at start + 12.
    ASSERT_GT(recording.duration, 24.0);
    EXPECT_DOUBLE_EQ(chunks[0].length, 12);
    EXPECT_TRUE(Voiceprints::cleanChunks(7, 3).empty());
}

class VoiceMeasureTest : public test::HomeTest {};

// Fault mended: the speakers tab walks every named record of the library, and each record's audio
// was probed on the main thread: over 1,351 records the window stood still 4.5 s at every visit of
// the tab. The audio is read elsewhere: here a record whose audio is a pipe nobody writes yet
// holds its reader, and the window's event loop goes on meanwhile.
TEST_F(VoiceMeasureTest, ARecordsAudioIsReadWithoutHoldingTheMainThread) {
    const QString pipe = home.path() + QStringLiteral("/held.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    auto& records = Voiceprints::records();
    records.turns = [](qint64) { return std::vector<Voiceprints::TurnStart>{{3, 0.0}, {1, 1.0}}; };
    records.audio = [&](qint64) { return std::optional<QString>(pipe); };
    // Opens the pipe for writing and closes it: a reader that has it open meets its end and gives up.
    const auto release = [&] {
        const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    };
    // A main thread held on the pipe would never get to release it: this does, late, so that
    // the test ends and says so instead of hanging.
    std::atomic<bool> loopRan{false};
    std::atomic<bool> rescued{false};
    std::thread rescue([&] {
        for (int i = 0; i < 300 && !loopRan; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!loopRan) {
            rescued = true;
            release();
        }
    });
    bool done = false;
    async::detach(
        [](bool& finished) -> QCoro::Task<> {
            auto measuring = Voiceprints::shared().voiceVector(42, 3, false);
            co_await std::move(measuring);
            finished = true;
        }(done),
        QStringLiteral("test: voice"));
    QTimer::singleShot(0, [&] { loopRan = true; });
    EXPECT_TRUE(test::waitUntil([&] { return loopRan.load(); }));
    EXPECT_FALSE(rescued) << "the main thread waited on the record's audio";
    rescue.join();
    // The reader may not have opened the pipe yet, and a writer can only open it once it has:
    // release it again until the measure ends.
    EXPECT_TRUE(test::waitUntil([&] {
        release();
        return done;
    }));
}

} // namespace
