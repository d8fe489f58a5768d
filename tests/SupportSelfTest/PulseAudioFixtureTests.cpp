#include "support/EventLoop.h"
#include "support/PulseAudioFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using sorvel::test::ChildProcess;
using sorvel::test::PulseAudioFixture;

QStringList column(const QByteArray& table, int index) {
    QStringList values;
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> cells = line.split('\t');
        if (cells.size() > index) values << QString::fromUtf8(cells[index]);
    }
    return values;
}

bool processGone(qint64 pid) {
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

class PulseAudioFixtureServerTest : public ::testing::TestWithParam<PulseAudioFixture::Server> {};

TEST_P(PulseAudioFixtureServerTest, DaemonServesTheAskedDevicesAndEndsWithTheFixture) {
    const QByteArray before = qgetenv("PULSE_SERVER");
    {
        PulseAudioFixture::Options options = PulseAudioFixture::on(GetParam());
        options.sinks.push_back({"second_sink", "Second Sink"});
        options.nullSource = PulseAudioFixture::NullSource{"null_mic", "Null Mic"};
        PulseAudioFixture pulse(options);
        EXPECT_EQ(qgetenv("PULSE_SERVER"), pulse.serverAddress().toUtf8());

        const QByteArray sinks = pulse.pactl({"list", "short", "sinks"});
        EXPECT_EQ(column(sinks, 1), (QStringList{"sorvel_test_sink", "second_sink"}));
        const QStringList sources = column(pulse.pactl({"list", "short", "sources"}), 1);
        for (const char* name : {"sorvel_test_mic", "null_mic", "sorvel_test_sink.monitor"})
            EXPECT_TRUE(sources.contains(name)) << name;
        EXPECT_EQ(pulse.pactl({"get-default-source"}).trimmed(), "sorvel_test_mic");
        EXPECT_EQ(pulse.pactl({"get-default-sink"}).trimmed(), "sorvel_test_sink");
        const QByteArray details = pulse.pactl({"list", "sources"});
        EXPECT_TRUE(details.contains("Description: Sorvel Test Mic"));
        EXPECT_TRUE(details.contains("device.form_factor = \"internal\""));

        const int module = pulse.loadNullSink({"extra_sink", "Extra Sink"});
        EXPECT_TRUE(column(pulse.pactl({"list", "short", "sinks"}), 1).contains("extra_sink"));
        pulse.unloadModule(module);
        EXPECT_FALSE(column(pulse.pactl({"list", "short", "sinks"}), 1).contains("extra_sink"));

        pulse.setDefaultSource("null_mic");
        EXPECT_EQ(pulse.pactl({"get-default-source"}).trimmed(), "null_mic");
    }
    EXPECT_EQ(qgetenv("PULSE_SERVER"), before);
}

TEST(PulseAudioFixtureTest, NoDaemonIsLeftBehind) {
    qint64 pid = 0;
    {
        PulseAudioFixture pulse;
        const QByteArray out = ChildProcess::run("pgrep", {"-f", pulse.folder() + "/test.pa"});
        pid = out.trimmed().toLongLong();
        ASSERT_GT(pid, 0);
    }
    EXPECT_TRUE(processGone(pid));
}

// Run by the next test in a child process, which dies holding a daemon.
TEST(PulseAudioFixtureTest, DISABLED_DiesHoldingADaemon) {
    PulseAudioFixture pulse;
    std::printf("FOLDER=%s\n", qPrintable(pulse.folder()));
    std::fflush(stdout);
    ::raise(SIGKILL);
}

TEST(PulseAudioFixtureTest, KilledTestTakesItsDaemonAlong) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=PulseAudioFixtureTest.DISABLED_DiesHoldingADaemon"});
    ASSERT_TRUE(child.waitForFinished(20000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    const QByteArray output = child.readAllStandardOutput();
    const qsizetype at = output.indexOf("FOLDER=");
    ASSERT_GE(at, 0) << output.constData();
    const QString folder = QString::fromUtf8(output.mid(at + 7).split('\n').first());
    // pgrep answers 1 once no process matches.
    EXPECT_TRUE(sorvel::test::waitUntil([&] {
        return QProcess::execute("pgrep", {"-f", folder + "/test.pa"}) == 1;
    }));
    QDir(folder).removeRecursively();
}

TEST_P(PulseAudioFixtureServerTest, PipeSourcePlaysWhatIsFed) {
    QTemporaryDir dir;
    const QString wav = dir.filePath("mic.wav");
    sorvel::test::Tone{.frequency = 300, .seconds = 2, .amplitude = 0.25}.writeWav(wav);
    for (const bool fromFile : {false, true}) {
        PulseAudioFixture pulse(PulseAudioFixture::on(GetParam()));
        if (fromFile)
            pulse.feedFile(wav);
        else
            pulse.feedTone({.frequency = 440, .seconds = 0.5, .amplitude = 0.5}, true);
        ChildProcess recorder("parec", {"--device=sorvel_test_mic", "--raw", "--format=s16le", "--channels=1",
                                        "--rate=48000", "--latency-msec=20"});
        recorder.start();
        QByteArray pcm;
        ASSERT_TRUE(sorvel::test::waitUntil([&] {
            pcm += recorder.process().readAllStandardOutput();
            return pcm.size() >= 24000;
        })) << pulse.log().toStdString();
        int peak = 0;
        for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
            peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(pcm.constData() + i))));
        const int expected = fromFile ? 8192 : 16384;
        EXPECT_GT(peak, expected * 3 / 4) << "from file: " << fromFile;
        EXPECT_LT(peak, expected * 5 / 4) << "from file: " << fromFile;
    }
    PulseAudioFixture::Options stereo = PulseAudioFixture::on(GetParam());
    stereo.pipeSource->channels = 2;
    PulseAudioFixture pulse(stereo);
    EXPECT_THROW(pulse.feedFile(wav), std::runtime_error);
}

TEST_P(PulseAudioFixtureServerTest, PaplayShowsUpAsASinkInputWithItsProperties) {
    PulseAudioFixture pulse(PulseAudioFixture::on(GetParam()));
    QTemporaryDir dir;
    const QString wav = dir.filePath("tone.wav");
    sorvel::test::Tone{.seconds = 5, .channels = 2}.writeWav(wav);
    auto player = pulse.play(wav, "sorvel_test_sink", {"application.id=org.example.Player"});
    ASSERT_TRUE(sorvel::test::waitUntil([&] {
        return !pulse.pactl({"list", "short", "sink-inputs"}).trimmed().isEmpty();
    }));
    EXPECT_TRUE(pulse.pactl({"list", "sink-inputs"}).contains("application.id = \"org.example.Player\""));
    player.reset();
    EXPECT_TRUE(sorvel::test::waitUntil([&] {
        return pulse.pactl({"list", "short", "sink-inputs"}).trimmed().isEmpty();
    }));
}

INSTANTIATE_TEST_SUITE_P(Servers, PulseAudioFixtureServerTest,
                         ::testing::ValuesIn(PulseAudioFixture::servers),
                         [](const auto& info) { return PulseAudioFixture::nameOf(info.param); });

TEST(PulseAudioFixtureTest, MissingProgramFailsWithItsName) {
    try {
        ChildProcess::locate("no-such-program-sorvel");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("'no-such-program-sorvel' is not installed"),
                  std::string::npos);
    }
}

} // namespace
