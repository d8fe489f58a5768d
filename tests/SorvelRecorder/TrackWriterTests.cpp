#include "AudioFiles.h"
#include "JournalLog.h"
#include "SorvelRecorder/AacFileEncoder.h"
#include "SorvelRecorder/AudioFileDuration.h"
#include "SorvelRecorder/AudioFileReader.h"
#include "SorvelRecorder/CaptureFailureReporter.h"
#include "SorvelRecorder/MicrophoneAudioFileWriter.h"
#include "SorvelRecorder/MixedAudioFileRenderer.h"
#include "SorvelRecorder/RecorderError.h"
#include "SorvelRecorder/SampleBufferAssetWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

using namespace sorvel::recorder;
using sorvel::test::JournalLog;

constexpr double kTrackRate = 48000;
// AAC files end on whole 1024-frame packets: the writer keeps within half of one.
constexpr double kPacketHalf = 512 / 48000.0 + 1e-6;

// A deterministic signal keyed by the absolute sample index of the host clock, so any two tracks
// that hold the same moment hold the same samples. Tones, not noise: AAC keeps tones and
// replaces noise with noise of its own.
float noiseAt(int64_t index) {
    static constexpr double kFrequencies[] = {211, 487, 1009, 1597, 2803};
    const double t = double(index % (48000LL * 1000)) / 48000.0;
    double value = 0;
    for (const double frequency : kFrequencies)
        value += 0.1 * std::sin(2 * M_PI * frequency * t + frequency);
    return float(value);
}

std::shared_ptr<PcmBuffer> noiseBuffer(double start, int64_t frames, uint32_t channels) {
    auto buffer = PcmBuffer::make(AudioFormat::standard(kTrackRate, channels), frames);
    buffer->setFrameLength(frames);
    const auto first = int64_t(std::llround(start * kTrackRate));
    for (uint32_t c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f)
            buffer->plane(c)[f] = noiseAt(first + f);
    return buffer;
}

// The lag (in frames, within ±maxLag) at which the file's samples best match the noise of the
// given moment.
int64_t bestLag(const PcmBuffer& file, int64_t fileFrame, double moment, int64_t length = 4800,
                int64_t maxLag = 480) {
    const auto first = int64_t(std::llround(moment * kTrackRate));
    int64_t best = 0;
    double bestScore = -1e30;
    for (int64_t lag = -maxLag; lag <= maxLag; ++lag) {
        double score = 0;
        for (int64_t i = 0; i < length; ++i) {
            const int64_t at = fileFrame + lag + i;
            if (at < 0 || at >= file.frameLength()) continue;
            score += double(file.plane(0)[at]) * noiseAt(first + i);
        }
        if (score > bestScore) bestScore = score;
        if (score == bestScore) best = lag;
    }
    return best;
}

struct ManualHost {
    double now = 0;
    std::function<double()> clock() {
        return [this] { return now; };
    }
};

class TrackWriterTest : public sorvel::test::HomeTest {
protected:
    QString file(const char* name) const { return QDir(home.path()).filePath(name); }
    CaptureJournal journal;
    JournalLog log{journal};
    CaptureFailureReporter failures;
};

// Both writers fed the way capture feeds them: origin 100 s, microphone from 100.25 s in 4096-frame
// buffers, system audio from 100.4 s in 1024-frame buffers, a pause from 102 s to 104 s; the
// microphone comes back at 104.1 s, system audio at 104 s.
TEST_F(TrackWriterTest, TracksLineUpAtTheStartAndAfterAPause) {
    const double origin = 100.0;
    const double pauseAt = 102.0;
    const double resumeAt = 104.0;
    ManualHost host;
    MicrophoneAudioFileWriter microphone(&failures, &journal, {.host = host.clock()});
    SampleBufferAssetWriter system({.host = host.clock()}, &failures, &journal);
    host.now = origin;
    microphone.start(file("microphone.caf"), AudioFormat::standard(kTrackRate, 1), origin);
    system.start(file("system.m4a"), origin);

    auto feedSystem = [&](double from, double to) {
        for (double t = from; t + 1024 / kTrackRate <= to + 1e-9; t += 1024 / kTrackRate) {
            host.now = t + 0.03;
            system.append({noiseBuffer(t, 1024, 2), t}, [t] { return std::optional<double>(t); });
            system.waitForEncoder();
        }
    };
    auto feedMicrophone = [&](double from, double to) {
        for (double t = from; t + 4096 / kTrackRate <= to + 1e-9; t += 4096 / kTrackRate) {
            host.now = t + 0.09;
            microphone.write(*noiseBuffer(t, 4096, 1), t);
        }
    };
    feedSystem(100.4, pauseAt);
    feedMicrophone(100.25, pauseAt);
    host.now = pauseAt;
    microphone.setPaused(true);
    system.pause();
    feedMicrophone(pauseAt, pauseAt + 0.2); // arrives while paused: dropped
    host.now = resumeAt;
    const std::optional<double> gap = system.resume();
    ASSERT_TRUE(gap);
    EXPECT_DOUBLE_EQ(*gap, 2.0);
    microphone.resume(*gap);
    feedSystem(resumeAt, 106.0);
    feedMicrophone(104.1, 106.0);
    EXPECT_GT(microphone.snapshot().padded, 0.25);
    EXPECT_GT(microphone.snapshot().dropped, 0);
    microphone.finish();
    system.finish();

    const auto mic = AudioFileReader::readAll(file("microphone.caf"));
    const auto sys = AudioFileReader::readAll(file("system.m4a"), AudioFormat::standard(kTrackRate, 1));
    // A moment before the pause sits at (moment − origin); one after it at (moment − origin − pause).
    for (const double moment : {100.6, 101.5, 104.3, 105.2}) {
        const double fileTime = moment - origin - (moment > resumeAt ? 2.0 : 0.0);
        const auto frame = int64_t(std::llround(fileTime * kTrackRate));
        EXPECT_EQ(bestLag(*mic, frame, moment), 0) << moment;
        EXPECT_LE(std::abs(bestLag(*sys, frame, moment)), 48) << moment;
    }

    EXPECT_EQ(sorvel::test::firstLoudFrame(*mic, 0.0001f), 12000); // 250 ms of silence first
    EXPECT_NEAR(double(sorvel::test::firstLoudFrame(*sys, 0.01f)) / kTrackRate, 0.4, 0.01);
    log.settle();
    EXPECT_TRUE(log.has("микрофон: старт: до первого буфера досыпано тишины 250 мс"))
        << log.text().toStdString();
    EXPECT_TRUE(
        log.has("звук встречи: старт: до первого буфера досыпано тишины 400 мс · метка буфера отстаёт от "
                "часов машины на 30 мс"));
    EXPECT_TRUE(log.has("микрофон: после паузы досыпано тишины "));
}

TEST_F(TrackWriterTest, MicrophoneStartCases) {
    struct Case {
        double firstBuffer;
        double pendingGap;
        int64_t expectedFrames;
        const char* line;
    };
    const Case cases[] = {
        {10.250, 0, 4096 + 12000, "микрофон: старт: до первого буфера досыпано тишины 250 мс"},
        {9.980, 0, 4096 - 960, "микрофон: старт: срезано 20 мс звука до начала записи"},
        {9.0, 0, 4096,
         "! микрофон: старт: первый буфер снят раньше начала записи на 1000 мс - дорожки не выровнены"},
        {41.0, 0, 4096,
         "! микрофон: старт: первый буфер через 31000 мс после начала записи - тишину не досыпаю, дорожки не "
         "выровнены"},
        {13.5, 3.0, 4096 + 24000, "микрофон: старт: до первого буфера досыпано тишины 500 мс"},
        {11.0, 2.0, 4096,
         "! микрофон: старт: микрофон до первого буфера пропустил меньше звука встречи (1000 против 2000 мс) "
         "- "
         "дорожки не выровнены"},
        // Short of the other side by less than the journal's millisecond: aligned, no line.
        {11.9997, 2.0, 4096, nullptr},
    };
    for (const Case& c : cases) {
        CaptureJournal caseJournal;
        JournalLog caseLog(caseJournal);
        MicrophoneAudioFileWriter writer(nullptr, &caseJournal);
        writer.start(file("case.caf"), AudioFormat::standard(kTrackRate, 1), 10.0);
        if (c.pendingGap > 0) {
            writer.setPaused(true);
            writer.resume(c.pendingGap);
        }
        writer.write(*noiseBuffer(c.firstBuffer, 4096, 1), c.firstBuffer);
        writer.finish();
        EXPECT_EQ(AudioFileReader::readAll(file("case.caf"))->frameLength(), c.expectedFrames)
            << c.firstBuffer;
        caseLog.settle();
        if (c.line)
            EXPECT_TRUE(caseLog.has(QString::fromUtf8(c.line))) << caseLog.text().toStdString();
        else
            EXPECT_FALSE(caseLog.has("старт:")) << caseLog.text().toStdString();
    }
}

TEST_F(TrackWriterTest, MicrophonePauseGapCases) {
    struct Case {
        double breakLength;
        int64_t silence;
        const char* line;
    };
    const Case cases[] = {
        {5.3, 14400,
         "микрофон: после паузы досыпано тишины 300 мс: микрофон пропустил 5300 мс, звук встречи - 5000 мс"},
        {4.9, 0,
         "! микрофон: после паузы микрофон пропустил меньше звука встречи (4900 против 5000 мс) - дорожки не "
         "выровнены"},
        {40.0, 0, "! микрофон: после паузы разрыв 35000 мс - тишину не досыпаю, дорожки не выровнены"},
        // Equal, and short by less than the journal's millisecond, are aligned: no line at all.
        {5.0, 0, nullptr},
        {4.9997, 0, nullptr},
    };
    for (const Case& c : cases) {
        CaptureJournal caseJournal;
        JournalLog caseLog(caseJournal);
        MicrophoneAudioFileWriter writer(nullptr, &caseJournal);
        writer.start(file("gap.caf"), AudioFormat::standard(kTrackRate, 1), std::nullopt);
        writer.write(*noiseBuffer(1.0, 4800, 1), 1.0);
        writer.setPaused(true);
        writer.resume(2.0);
        writer.resume(3.0); // two resumes before the next buffer add up
        writer.write(*noiseBuffer(1.1 + c.breakLength, 4800, 1), 1.1 + c.breakLength);
        writer.finish();
        EXPECT_EQ(AudioFileReader::readAll(file("gap.caf"))->frameLength(), 9600 + c.silence)
            << c.breakLength;
        caseLog.settle();
        if (c.line)
            EXPECT_TRUE(caseLog.has(QString::fromUtf8(c.line))) << caseLog.text().toStdString();
        else
            EXPECT_FALSE(caseLog.has("после паузы")) << caseLog.text().toStdString();
        EXPECT_FALSE(caseLog.has("старт:")); // no origin, no start alignment
    }
}

// A microphone whose stream runs on through the pause, in 4096-frame buffers from 100.25 s that
// arrive 90 ms after their first frame, paused from 102 s to 104 s: it brings 23 buffers (1963 ms)
// meanwhile. The pause is bridged by those frames against what the other side left out, even
// when its stamps drift after the pause (as a pipe source's do, by up to 3 ms a second): cut
// where it brought less than the other side left out (also past one buffer), silence where more.
// The stop at 105.5 s ends the track by the stream's frames too, whatever the stamps say.
TEST_F(TrackWriterTest, AMicrophoneThatRanOnThroughThePauseIsBridgedByItsFrames) {
    struct Case {
        double drift;
        double otherSide;
        const char* line;
    };
    const Case cases[] = {
        {0, 2.0, "микрофон: после паузы срезано 37 мс: микрофон пропустил 1963 мс, звук встречи - 2000 мс"},
        {0.03, 2.0,
         "микрофон: после паузы срезано 37 мс: микрофон пропустил 1963 мс, звук встречи - 2000 мс"},
        {-0.03, 2.0,
         "микрофон: после паузы срезано 37 мс: микрофон пропустил 1963 мс, звук встречи - 2000 мс"},
        {0.03, 2.1,
         "микрофон: после паузы срезано 137 мс: микрофон пропустил 1963 мс, звук встречи - 2100 мс"},
        {-0.03, 1.9,
         "микрофон: после паузы досыпано тишины 63 мс: микрофон пропустил 1963 мс, звук встречи - 1900 мс"},
    };
    constexpr double kOrigin = 100.0;
    constexpr double kBuffer = 4096 / kTrackRate;
    for (const Case& c : cases) {
        SCOPED_TRACE("drift " + std::to_string(c.drift) + " s, other side " + std::to_string(c.otherSide) +
                     " s");
        CaptureJournal caseJournal;
        JournalLog caseLog(caseJournal);
        ManualHost host;
        MicrophoneAudioFileWriter writer(nullptr, &caseJournal, {.host = host.clock()});
        host.now = kOrigin;
        writer.start(file("ran-on.caf"), AudioFormat::standard(kTrackRate, 1), kOrigin);
        bool paused = false;
        bool resumed = false;
        for (int k = 0; k < 70; ++k) {
            const double t = 100.25 + k * kBuffer;
            host.now = t + 0.09;
            if (!paused && host.now >= 102.0) {
                paused = true;
                writer.setPaused(true);
            }
            if (!resumed && host.now >= 104.0) {
                resumed = true;
                writer.resume(c.otherSide);
            }
            if (k == 60) writer.endAt(105.5);
            writer.write(*noiseBuffer(t, 4096, 1), t + (resumed ? c.drift : 0));
        }
        writer.finish();
        const auto mic = AudioFileReader::readAll(file("ran-on.caf"));
        EXPECT_EQ(mic->frameLength(), std::llround((105.5 - kOrigin - c.otherSide) * kTrackRate));
        for (const double moment : {100.6, 101.5, 104.3, 105.2}) {
            const double fileTime = moment - kOrigin - (moment > 104.0 ? c.otherSide : 0.0);
            EXPECT_EQ(bestLag(*mic, int64_t(std::llround(fileTime * kTrackRate)), moment), 0) << moment;
        }
        caseLog.settle();
        EXPECT_TRUE(caseLog.has(QString::fromUtf8(c.line))) << caseLog.text().toStdString();
        EXPECT_FALSE(caseLog.has("дорожки не выровнены")) << caseLog.text().toStdString();
    }
}

struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

TEST_F(TrackWriterTest, AFailedMicrophoneWriteIsReportedOnceAndThrownAtFinish) {
    std::atomic<int> reports = 0;
    failures.setHandler([&](RecorderError) { ++reports; });
    MicrophoneAudioFileWriter writer(&failures, &journal);
    writer.start(file("full.caf"), AudioFormat::standard(kTrackRate, 1), std::nullopt);
    {
        const FileSizeLimit limit(64 * 1024);
        for (int i = 0; i < 10; ++i)
            writer.write(*noiseBuffer(i * 0.1, 4800, 1), i * 0.1);
    }
    writer.write(*noiseBuffer(2.0, 4800, 1), 2.0); // ignored after the failure
    const int written = writer.buffers();
    EXPECT_THROW(writer.finish(), RecorderError);
    log.settle();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(log.text().count("запись в файл сорвалась: sndfile"), 1) << log.text().toStdString();
    // What was written before the failure reads back.
    EXPECT_GE(AudioFileReader::readAll(file("full.caf"))->frameLength(), int64_t(written) * 4800 - 4800);
    EXPECT_NO_THROW(writer.finish()); // a second finish has nothing left to throw
}

TEST_F(TrackWriterTest, AFailedSystemAppendStillLeavesAPlayableFile) {
    std::atomic<int> reports = 0;
    failures.setHandler([&](RecorderError) { ++reports; });
    SampleBufferAssetWriter writer({}, &failures, &journal);
    writer.start(file("full.m4a"), std::nullopt);
    {
        const FileSizeLimit limit(48 * 1024);
        for (int i = 0; i < 300; ++i) {
            writer.append({noiseBuffer(i * 4800 / kTrackRate, 4800, 2), i * 0.1}, {});
            sorvel::test::spin(std::chrono::milliseconds(1));
        }
    }
    EXPECT_THROW(writer.finish(), RecorderError);
    log.settle();
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(log.has("! звук встречи: запись в файл сорвалась (состояние writer 3)"))
        << log.text().toStdString();
    EXPECT_GT(sorvel::test::durationOf(file("full.m4a")), 1.0);
}

// Fault mended: a full disk that cut a fragment's box short left the whole system track
// unreadable («error reading header»), not only its last tenth of a second, and a cut into its
// samples left a file that claims more than it holds. The disk runs full at offsets into each
// fragment (its first 120 bytes are its index) and into the trailer; each time the file reads
// back up to its last whole fragment.
TEST_F(TrackWriterTest, AFragmentedTrackCutAnywhereByAFullDiskReadsBackToItsLastWholeFragment) {
    const QString path = file("cut.m4a");
    const auto tenth = noiseBuffer(0, 4800, 2);
    constexpr int kFragments = 5;
    const auto encode = [&](AacFileEncoder& encoder, const std::function<void()>& afterFragment) {
        for (int i = 0; i < kFragments; ++i) {
            encoder.write(*tenth);
            encoder.flushFragment();
            afterFragment();
        }
        encoder.finish();
    };
    // Where the fragments and the trailer lie when nothing fails, and what the file holds then.
    std::vector<int64_t> ends;
    std::vector<double> held;
    {
        AacFileEncoder whole(path, true);
        encode(whole, [&] {
            ends.push_back(QFileInfo(path).size());
            held.push_back(AudioFileDuration::seconds(path).value_or(0));
        });
    }
    const int64_t complete = QFileInfo(path).size();
    std::vector<int64_t> cuts;
    for (size_t k = 1; k < ends.size(); ++k)
        for (const int64_t into : {0, 3, 8, 21, 44, 70, 100, 110, 119, 200, 610})
            if (ends[k - 1] + into < complete) cuts.push_back(ends[k - 1] + into);
    for (const int64_t cut : cuts) {
        SCOPED_TRACE(cut);
        QFile::remove(path);
        bool failed = false;
        {
            const FileSizeLimit full{rlim_t(cut)};
            AacFileEncoder encoder(path, true);
            try {
                encode(encoder, [] {});
            } catch (const std::exception&) {
                failed = true;
            }
        }
        ASSERT_TRUE(failed);
        const std::optional<double> seconds = AudioFileDuration::seconds(path);
        ASSERT_TRUE(seconds.has_value()) << QFileInfo(path).size() << " bytes on disk";
        const int64_t fragments = std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin();
        ASSERT_GT(fragments, 0);
        EXPECT_DOUBLE_EQ(*seconds, held[size_t(fragments - 1)]);
        EXPECT_EQ(AudioFileReader::readAll(path)->frameLength(), std::llround(*seconds * kTrackRate));
    }
}

TEST_F(TrackWriterTest, SystemWriterDropsWhenTheEncoderFallsBehind) {
    SampleBufferAssetWriter writer({}, &failures, &journal);
    writer.start(file("slow.m4a"), std::nullopt);
    writer.holdEncoder(true);
    for (int i = 0; i < int(SampleBufferAssetWriter::queueCapacity) + 6; ++i)
        writer.append({noiseBuffer(i * 0.01, 480, 2), i * 0.01}, {});
    const TrackStats stats = writer.snapshot();
    EXPECT_EQ(stats.buffers, int(SampleBufferAssetWriter::queueCapacity));
    EXPECT_EQ(stats.dropped, 6);
    writer.holdEncoder(false);
    writer.finish();
    EXPECT_NEAR(sorvel::test::durationOf(file("slow.m4a")), 0.64, kPacketHalf);
    log.settle();
    EXPECT_EQ(log.text().count("файл не успевает: буфер отброшен"), 1);
}

// The stream reaches the writer half a second after its sound was made: a pause from 101 s to
// 102 s still leaves out exactly the sound of its own time, cutting the buffers across its edges.
TEST_F(TrackWriterTest, SystemPauseCutsByTheBuffersStampsNotTheirArrival) {
    ManualHost host;
    SampleBufferAssetWriter system({.host = host.clock()}, &failures, &journal);
    const double origin = 100.0;
    const double buffer = 1024 / kTrackRate;
    host.now = origin;
    system.start(file("late.m4a"), origin);
    int kept = 0;
    double end = origin;
    for (double t = origin; t + buffer <= 103.0 + 1e-9; t += buffer) {
        const double arrival = t + 0.5;
        if (arrival >= 101.0 && host.now < 101.0) {
            host.now = 101.0;
            system.pause();
        }
        if (arrival >= 102.0 && host.now < 102.0) {
            host.now = 102.0;
            EXPECT_DOUBLE_EQ(system.resume().value_or(0), 1.0);
        }
        host.now = arrival;
        system.append({noiseBuffer(t, 1024, 2), t}, [t] { return std::optional<double>(t); });
        system.waitForEncoder();
        kept += t < 101.0 || t + buffer > 102.0;
        end = t + buffer;
    }
    EXPECT_EQ(system.snapshot().buffers, kept);
    system.finish();

    const auto sys = AudioFileReader::readAll(file("late.m4a"), AudioFormat::standard(kTrackRate, 1));
    EXPECT_NEAR(double(sys->frameLength()) / kTrackRate, end - origin - 1.0, kPacketHalf);
    for (const double moment : {100.5, 100.9, 102.1, 102.5}) {
        const double fileTime = moment - origin - (moment > 102.0 ? 1.0 : 0.0);
        EXPECT_LE(std::abs(bestLag(*sys, int64_t(std::llround(fileTime * kTrackRate)), moment, 2400)), 48)
            << moment;
    }
}

TEST_F(TrackWriterTest, SystemStartCasesAndPauseClock) {
    struct Case {
        double hostTime;
        double paused;
        const char* line;
    };
    const Case cases[] = {
        {9.5, 0, "! звук встречи: старт: первый буфер раньше начала записи на 500 мс - дорожки не выровнены"},
        {41.0, 0,
         "! звук встречи: старт: первый буфер через 31000 мс после начала записи - тишину не досыпаю, "
         "дорожки не "
         "выровнены"},
        {11.0, 2.0,
         "! звук встречи: старт: звук встречи до первого буфера пропустил меньше, чем вырезала пауза (1000 "
         "против "
         "2000 мс) - дорожки не выровнены"},
    };
    for (const Case& c : cases) {
        CaptureJournal caseJournal;
        JournalLog caseLog(caseJournal);
        ManualHost host{5.0};
        SampleBufferAssetWriter writer({.host = host.clock()}, nullptr, &caseJournal);
        writer.start(file("start.m4a"), 10.0);
        if (c.paused > 0) {
            writer.pause();
            host.now += c.paused;
            EXPECT_DOUBLE_EQ(writer.resume().value_or(-1), c.paused);
        }
        EXPECT_EQ(writer.resume(), std::nullopt);
        writer.append({noiseBuffer(c.hostTime, 4800, 2), c.hostTime},
                      [&] { return std::optional(c.hostTime); });
        writer.finish();
        EXPECT_NEAR(sorvel::test::durationOf(file("start.m4a")), 0.1, kPacketHalf) << c.line;
        caseLog.settle();
        EXPECT_TRUE(caseLog.has(QString::fromUtf8(c.line))) << caseLog.text().toStdString();
    }
}

class MixedTrackTest : public TrackWriterTest {
protected:
    RecordingSessionPaths paths = RecordingSessionPaths::inFolder(home.path(), QUuid::createUuid());
    QString track(RecordingTrackKind kind) const { return *paths.track(kind); }

    void writeSystem(double seconds) {
        SampleBufferAssetWriter writer({}, nullptr, nullptr);
        writer.start(track(RecordingTrackKind::system), std::nullopt);
        for (double t = 0; t < seconds - 1e-9; t += 0.1)
            writer.append({noiseBuffer(t, 4800, 2), t}, {});
        writer.finish();
    }
    void writeMicrophone(double seconds) {
        MicrophoneAudioFileWriter writer(nullptr, nullptr);
        writer.start(track(RecordingTrackKind::microphone), AudioFormat::standard(kTrackRate, 1),
                     std::nullopt);
        for (double t = 0; t < seconds - 1e-9; t += 0.1)
            writer.write(*noiseBuffer(t, 4800, 1), t);
        writer.finish();
    }
};

TEST_F(MixedTrackTest, MixesBothTracksFromTimeZeroToTheLongest) {
    writeMicrophone(1.0);
    writeSystem(1.5);
    MixedAudioFileRenderer renderer(&journal);
    renderer.renderMixedAudio(paths, RecordingAudioSources::preset());
    const auto mixed = AudioFileReader::readAll(track(RecordingTrackKind::mixed));
    EXPECT_EQ(mixed->format(), AudioFormat::standard(kTrackRate, 2));
    EXPECT_NEAR(double(mixed->frameLength()) / kTrackRate, 1.5, kPacketHalf);
    // Both tracks hold the same signal at the same moments: the mix holds it twice, in step.
    EXPECT_EQ(bestLag(*mixed, 24000, 0.5), 0);
    double peak = 0;
    for (int64_t f = 24000; f < 28800; ++f)
        peak = std::max(peak, std::fabs(double(mixed->plane(0)[f])));
    EXPECT_GT(peak, 0.6);
    EXPECT_EQ(bestLag(*mixed, 60000, 1.25), 0);
    EXPECT_TRUE(QDir(home.path()).entryList({".mix-*"}, QDir::Hidden | QDir::Files).isEmpty());

    // A second render replaces the first.
    writeMicrophone(2.0);
    renderer.renderMixedAudio(paths, RecordingAudioSources::preset());
    EXPECT_NEAR(sorvel::test::durationOf(track(RecordingTrackKind::mixed)), 2.0, kPacketHalf);
}

TEST_F(MixedTrackTest, AnEmptyOrMissingSystemTrackLeavesTheMicrophoneMix) {
    writeMicrophone(1.0);
    MixedAudioFileRenderer renderer(&journal);
    renderer.renderMixedAudio(paths, RecordingAudioSources::preset());
    EXPECT_NEAR(sorvel::test::durationOf(track(RecordingTrackKind::mixed)), 1.0, kPacketHalf);
    writeSystem(0);
    renderer.renderMixedAudio(paths, RecordingAudioSources::preset());
    EXPECT_NEAR(sorvel::test::durationOf(track(RecordingTrackKind::mixed)), 1.0, kPacketHalf);
    log.settle();
    EXPECT_TRUE(log.has("! запись: смешанная дорожка без system.m4a - файла нет"))
        << log.text().toStdString();
    EXPECT_TRUE(log.has("! запись: смешанная дорожка без system.m4a - в дорожке нет звука"));
}

TEST_F(MixedTrackTest, FailuresAndMultichannelSources) {
    using Case = RecorderError::Case;
    MixedAudioFileRenderer renderer;
    // Nothing to mix: no mixed file is left behind.
    writeSystem(0);
    QFile(track(RecordingTrackKind::mixed)).open(QIODevice::WriteOnly);
    EXPECT_THROW(
        renderer.renderMixedAudio(paths, {false, RecordingAudioSources::SystemAudioScope::everything()}),
        RecorderError);
    EXPECT_FALSE(QFile::exists(track(RecordingTrackKind::mixed)));
    try {
        renderer.renderMixedAudio(paths, {false, RecordingAudioSources::SystemAudioScope::none()});
        FAIL();
    } catch (const RecorderError& error) {
        EXPECT_EQ(error.value(), Case::recoveryFailed);
    }
    RecordingSessionPaths noMix = paths;
    noMix.trackURLs.erase(RecordingTrackKind::mixed);
    EXPECT_THROW(renderer.renderMixedAudio(noMix, RecordingAudioSources::preset()), RecorderError);

    // A six-channel microphone file is mixed through a temporary mono copy, which goes away; the
    // temporary folder is the test's own, so what is left in it is this mix's.
    sorvel::test::ScopedEnvironment environment;
    QDir().mkpath(home.path() + QStringLiteral("/tmp"));
    environment.set("TMPDIR", (home.path() + QStringLiteral("/tmp")).toStdString());
    sorvel::test::writeConstantCaf(track(RecordingTrackKind::microphone),
                                   {0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f}, 48000);
    renderer.renderMixedAudio(paths, {true, RecordingAudioSources::SystemAudioScope::none()});
    EXPECT_EQ(QDir::temp().entryList({"sorvel-mono-*"}), QStringList());
    const auto mixed = AudioFileReader::readAll(track(RecordingTrackKind::mixed));
    EXPECT_NEAR(mixed->plane(0)[24000], 0.1f, 0.01f);
}

} // namespace
