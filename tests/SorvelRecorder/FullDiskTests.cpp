// A recording on a disk that runs full, on a small tmpfs of the test's own: the capture stops with
// what it wrote kept and readable, says the disk is full, and the next recording starts as soon as
// there is room again.

#include "AudioFiles.h"
#include "SorvelRecorder/AudioFileDuration.h"
#include "SorvelRecorder/DiskSpaceWatch.h"
#include "SorvelRecorder/SessionRecorder.h"
#include "TaskResult.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/PrivateMounts.h"
#include "support/PulseAudioFixture.h"
#include "support/TestHome.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <mutex>
#include <sndfile.h>

namespace sorvel::recorder {
namespace {

using Name = RecordingSessionState::Name;
using sorvel::test::PulseAudioFixture;
using sorvel::test::Tone;

constexpr int64_t kMegabyte = 1024 * 1024;

// Frames the CAF's header counts, and the bytes of the file beyond their samples: its header.
struct CafOnDisk {
    int64_t frames = 0;
    int64_t besides = 0;
};

CafOnDisk cafOnDisk(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) return {};
    sf_close(file);
    // One channel of 32-bit samples.
    return {info.frames, QFileInfo(path).size() - info.frames * 4};
}

// What the capture reported and journaled, gathered from its own threads.
struct Heard {
    std::mutex lock;
    std::vector<RecorderError::Case> failures;
    // What the first failure said the tracks hold.
    std::optional<double> recorded;
    QStringList lines;

    std::optional<RecorderError::Case> firstFailure() {
        const std::lock_guard guard(lock);
        if (failures.empty()) return std::nullopt;
        return failures.front();
    }
    QString text() {
        const std::lock_guard guard(lock);
        return lines.join(QLatin1Char('\n'));
    }
};

class FullDiskTests : public sorvel::test::HomeTest,
                      public ::testing::WithParamInterface<PulseAudioFixture::Server> {};

// Fault mended: a track that could not be written made the capture's stop fail, the recorder took
// the capture for one that might still run, and every later start was refused until a restart;
// nothing told the disk was full, and the recording ran until the disk had no byte left.
TEST_P(FullDiskTests, aFullDiskStopsTheCaptureWithWhatItWroteKeptAndReadable) {
    sorvel::test::runInPrivateMounts();
}

TEST_P(FullDiskTests, DISABLED_Mounted_aFullDiskStopsTheCaptureWithWhatItWroteKeptAndReadable) {
    PulseAudioFixture pulse{PulseAudioFixture::on(GetParam())};
    const QString wav = home.path() + QStringLiteral("/meeting.wav");
    Tone{880, 120, 48000, 2, 0.4}.writeWav(wav);
    pulse.feedTone(Tone{440, 1, 48000, 1, 0.4}, true);
    const auto meeting = pulse.play(wav);

    const struct {
        const char* name;
        // Another program takes the last bytes at once, so the tracks' writes fail before any
        // look at the free space.
        bool takenAtOnce;
    } cases[] = {{"the recording fills the disk", false}, {"another program takes the rest at once", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sorvel::test::TmpfsMount disk(home.path() + QStringLiteral("/disk-") + QString::number(&c - cases),
                                      DiskSpaceWatch::floor + 8 * kMegabyte);
        const QString filler = disk.folder() + QStringLiteral("/filler");
        RecordingFileRegistry registry(disk.folder() + QStringLiteral("/Recordings"));
        // A few seconds of recording before only the stop's share is left.
        if (!c.takenAtOnce) sorvel::test::fillUntilFree(filler, DiskSpaceWatch::floor + 3 * kMegabyte / 2);

        SessionRecorder recorder(registry, diagnostics::DiagnosticsClient::noop());
        auto heard = std::make_shared<Heard>();
        recorder.observeFailures([heard](RecorderError error) {
            const std::lock_guard guard(heard->lock);
            if (heard->failures.empty()) heard->recorded = error.recordedSeconds();
            heard->failures.push_back(error.value());
        });
        recorder.observeCaptureEvents([heard](const CaptureEvent& event) {
            const std::lock_guard guard(heard->lock);
            heard->lines.append(event.journalLine());
        });
        const RecordingSessionMetadata started = test::await(recorder.start(RecordingAudioSources::preset()));
        if (c.takenAtOnce) {
            // Taken once both tracks hold more than the second checked below: a fixed three seconds
            // left the microphone's a tenth of a second beside stress-ng.
            const RecordingSessionPaths written = registry.paths(started.id);
            const auto held = [&](RecordingTrackKind kind) {
                return sorvel::test::heldOnDisk(written, kind);
            };
            ASSERT_TRUE(sorvel::test::waitUntil(
                [&] {
                    return std::min(held(RecordingTrackKind::microphone), held(RecordingTrackKind::system)) >=
                           2.0;
                },
                std::chrono::seconds(60)))
                << "microphone " << held(RecordingTrackKind::microphone) << " s, system "
                << held(RecordingTrackKind::system) << " s";
            sorvel::test::fillUntilFree(filler, 0);
        }
        // With the last byte taken, the microphone's next write fails too, whoever told first.
        const QString failedWrite = QStringLiteral("микрофон: запись в файл сорвалась");
        ASSERT_TRUE(sorvel::test::waitUntil(
            [&] {
                return heard->firstFailure().has_value() &&
                       (!c.takenAtOnce || heard->text().contains(failedWrite));
            },
            std::chrono::seconds(60)))
            << "the capture runs on with " << sorvel::test::freeBytes(disk.folder()) << " bytes free\n"
            << heard->text().toStdString();
        EXPECT_EQ(heard->firstFailure(), RecorderError::Case::diskFull) << heard->text().toStdString();

        // The application stops a recording whose capture reported a failure.
        std::optional<RecordingSessionMetadata> stopped;
        try {
            stopped = test::await(recorder.stop());
        } catch (const RecorderError& error) {
            // With no byte left, the session file cannot say the recording stopped; it still says
            // it was recording, so the next launch offers it.
            EXPECT_TRUE(c.takenAtOnce) << error.traceText().toStdString();
        }
        EXPECT_FALSE(recorder.isCapturingAudio()) << "the capture has stopped";
        const RecordingSessionPaths paths = registry.paths(started.id);
        if (!c.takenAtOnce) {
            ASSERT_TRUE(stopped.has_value());
            EXPECT_EQ(stopped->state, RecordingSessionState(Name::stopped));
            EXPECT_EQ(registry.readMetadata(started.id).state, RecordingSessionState(Name::stopped));
            EXPECT_FALSE(heard->text().contains(QStringLiteral("запись в файл сорвалась")))
                << "the capture stopped before any write failed\n"
                << heard->text().toStdString();
        } else {
            EXPECT_TRUE(heard->text().contains(QRegularExpression(
                failedWrite + QStringLiteral(": .* - на диске не осталось места$"),
                QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption)))
                << "the failed write is told as a full disk\n"
                << heard->text().toStdString();
        }

        // What was written reads back: the CAF's header counts every sample on disk, and the
        // fragmented system track plays to its last fragment (what its encoder still held when
        // another program took the last byte is lost).
        const QString microphone = *paths.url(RecordingTrackKind::microphone);
        const CafOnDisk caf = cafOnDisk(microphone);
        EXPECT_GT(caf.frames, 48000) << "more than a second of the microphone";
        EXPECT_GE(caf.besides, 0);
        EXPECT_LT(caf.besides, 8192) << "bytes on disk that the header does not count as samples";
        const std::optional<double> system =
            AudioFileDuration::seconds(*paths.url(RecordingTrackKind::system));
        ASSERT_TRUE(system.has_value());
        EXPECT_GT(*system, 1.0);
        if (!c.takenAtOnce) {
            EXPECT_NEAR(*system, double(caf.frames) / 48000, 1.0) << "the two tracks end together";
            const std::optional<double> mixed =
                AudioFileDuration::seconds(*paths.url(RecordingTrackKind::mixed));
            ASSERT_TRUE(mixed.has_value()) << heard->text().toStdString();
            EXPECT_NEAR(*mixed, std::max(*system, double(caf.frames) / 48000), 0.1);
            // The watch ended the tracks where it told, however late the stop came.
            const std::optional<double> recorded = [&] {
                const std::lock_guard guard(heard->lock);
                return heard->recorded;
            }();
            ASSERT_TRUE(recorded.has_value()) << "the full disk says how much the tracks hold";
            EXPECT_NEAR(*mixed, *recorded, 0.1) << "the mix holds what the full disk said was recorded";
        }

        // Room again: the next recording starts, with no restart.
        ASSERT_TRUE(QFile::remove(filler));
        const RecordingSessionMetadata again = test::await(recorder.start(RecordingAudioSources::preset()));
        EXPECT_NE(again.id, started.id);
        sorvel::test::spin(std::chrono::milliseconds(1200));
        EXPECT_EQ(test::await(recorder.stop()).state, RecordingSessionState(Name::stopped));
    }

    // A disk that holds less than a stop needs refuses the start, and nothing runs.
    const sorvel::test::TmpfsMount full(home.path() + QStringLiteral("/disk-full"),
                                        DiskSpaceWatch::floor / 2);
    SessionRecorder refusing(RecordingFileRegistry(full.folder() + QStringLiteral("/Recordings")),
                             diagnostics::DiagnosticsClient::noop());
    try {
        test::await(refusing.start(RecordingAudioSources::preset()));
        ADD_FAILURE() << "a recording started with nowhere to save it";
    } catch (const RecorderError& error) {
        EXPECT_EQ(error, RecorderError::Case::diskFull);
        EXPECT_EQ(error.userText(), "На диске не осталось места.");
    }
    EXPECT_FALSE(refusing.isCapturingAudio());
}

INSTANTIATE_TEST_SUITE_P(Servers, FullDiskTests, ::testing::ValuesIn(PulseAudioFixture::servers),
                         [](const auto& info) { return PulseAudioFixture::nameOf(info.param); });

} // namespace
} // namespace sorvel::recorder
