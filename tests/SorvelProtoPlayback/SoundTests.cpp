#include "Journal/Trace.h"
#include "Playback/SorvelResources.h"
#include "Playback/Sound.h"
#include "Playback/SoundBoard.h"
#include "Playback/Sounds.h"
#include "SorvelProto/JournalFiles.h"
#include "support/EventLoop.h"
#include "support/MonitorRecorder.h"
#include "support/OwnProcess.h"
#include "support/PulseAudioFixture.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using sorvel::proto::Sound;
using sorvel::proto::SoundBoard;
using sorvel::proto::Sounds;
using sorvel::test::MonitorRecorder;
using Clock = std::chrono::steady_clock;

class SoundTest : public sorvel::test::HomeTest {
protected:
    // The sound server comes first: Qt connects to it once per process, so each case runs in a
    // process of its own when the run holds others.
    sorvel::test::PulseAudioFixture pulse;
    MonitorRecorder monitor;

    void SetUp() override {
        // As the start-up does.
        SoundBoard::shared();
        ASSERT_TRUE(monitor.waitUntilSteady());
    }
    void TearDown() override {
        Sounds::shared().setEnabled(true);
        // Sounds asked for are under way before the sound server goes.
        SoundBoard::shared().waitUntilIdle();
    }

    // Our sounds' streams open on the server (the monitor's silence is not one of them).
    int ownStreams() const {
        return int(pulse.pactl({"list", "sink-inputs"}).count("media.name = \"QtmPulseStream"));
    }
    // Whether something sounded within the time after the instant.
    bool heardWithin(Clock::time_point from, std::chrono::milliseconds within) {
        EXPECT_TRUE(monitor.waitUntilRecorded(from + within));
        const auto loud = monitor.firstLoud(from);
        return loud && *loud < from + within;
    }
};

TEST_F(SoundTest, EachOfTheThirteenIsHeardThroughTap) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    for (const Sound sound : Sound::all) {
        SCOPED_TRACE(sound.rawValue().toStdString());
        const Clock::time_point asked = Clock::now();
        sound.tap();
        EXPECT_TRUE(heardWithin(asked, 500ms));
        // Played out, each stream closes.
        EXPECT_TRUE(sorvel::test::waitUntil([&] { return ownStreams() == 0; }, 2s));
    }
    for (const Sound sound : Sound::all)
        EXPECT_EQ(SoundBoard::shared().poolSize(sound), sound.poolSize()) << sound.rawValue().toStdString();
}

TEST_F(SoundTest, SwitchedOffNothingSoundsAndNoPoolIsMade) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    Sounds::shared().setEnabled(false);
    const Clock::time_point asked = Clock::now();
    Sound::mark.play();
    Sound::mark.tap();
    Sound::expand.tap();
    SoundBoard::shared().waitUntilIdle();
    EXPECT_FALSE(SoundBoard::shared().poolSize(Sound::mark));
    EXPECT_FALSE(SoundBoard::shared().poolSize(Sound::expand));
    EXPECT_FALSE(heardWithin(asked, 600ms));

    Sounds::shared().setEnabled(true);
    const Clock::time_point again = Clock::now();
    Sound::mark.play();
    EXPECT_TRUE(heardWithin(again, 500ms));
    EXPECT_EQ(SoundBoard::shared().poolSize(Sound::mark), 2);
}

TEST_F(SoundTest, PlayersTakeTurnsAndTheOneStillSoundingStartsOver) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    std::vector<SoundBoard::Started> started;
    SoundBoard board(sorvel::proto::SorvelResources::bundle() + "/Sounds");
    board.setObserver([&](const SoundBoard::Started& s) { started.push_back(s); });
    for (int i = 0; i < 5; ++i)
        board.play(Sound::pause);
    for (int i = 0; i < 7; ++i)
        board.play(Sound::scrollDown);
    board.waitUntilIdle();
    ASSERT_EQ(started.size(), 12u);
    std::vector<int> players;
    std::vector<bool> restarted;
    for (const auto& s : started) {
        players.push_back(s.player);
        restarted.push_back(s.restarted);
    }
    EXPECT_EQ(players, (std::vector<int>{0, 1, 0, 1, 0, 0, 1, 2, 3, 4, 5, 0}));
    // Asked for at once, the third play of a pool of two finds its player still sounding.
    EXPECT_EQ(restarted, (std::vector<bool>{false, false, true, true, true, false, false, false, false, false,
                                            false, true}));
    EXPECT_EQ(board.poolSize(Sound::pause), 2);
    EXPECT_EQ(board.poolSize(Sound::scrollDown), 6);
    EXPECT_FALSE(board.poolSize(Sound::tab));
}

TEST(SoundBoardTest, AMissingSoundWritesOneLineAndStaysSilent) {
    sorvel::test::TestHome home;
    QDir().mkpath(home.path() + "/Sounds");
    QFile garbage(home.path() + "/Sounds/tap_chirp.caf");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a sound");
    garbage.close();
    for (const QString& folder : {home.path() + "/Sounds", QString()}) {
        SoundBoard board(folder);
        for (int i = 0; i < 3; ++i) {
            board.play(Sound::pause);
            board.play(Sound::mark);
        }
        board.waitUntilIdle();
        EXPECT_EQ(board.poolSize(Sound::pause), 0);
        EXPECT_EQ(board.poolSize(Sound::mark), 0);
    }
    const QStringList lines =
        sorvel::test::withoutTimes(sorvel::test::readLines(sorvel::proto::Trace::filePath()));
    // A file that is there but no sound makes no players and no line; a missing one a line per board.
    EXPECT_EQ(lines.filter(QStringLiteral("звук не найден")),
              (QStringList{"ОТКАЗ · звук не найден: tap_click.caf", "ОТКАЗ · звук не найден: tap_click.caf",
                           "ОТКАЗ · звук не найден: tap_chirp.caf"}));
}

} // namespace
