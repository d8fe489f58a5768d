/*
 * Drives Playback through a scripted client instead of a real player. Commands flow from Playback
 * through the client's functions into a string log, and reports flow back when a test edits the
 * snapshot and either fires the change callback or waits for the ticker to read it. The fixture
 * prepares an opened record and clears the log, so a test compares only the commands it caused
 * itself. The closing test covers the static conversions between clock text and seconds.
 */
#include "Playback/Playback.h"
#include "Playback/SoundBoard.h"
#include "support/EventLoop.h"
#include "support/PulseAudioFixture.h"
#include "support/TestHome.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using sorvel::proto::Playback;
using sorvel::proto::PlaybackLifecycleState;
using sorvel::proto::PlaybackPlayerClient;
using sorvel::proto::PlaybackPlayerSnapshot;
using sorvel::proto::PlaybackTarget;
using sorvel::proto::Sound;
using sorvel::proto::SoundBoard;

// The player as the client sees it: the test sets what it reports and reads what it was told.
struct ScriptedPlayer {
    // Copied out at every read, so an edit shows at Playback's next look; the edit itself notifies
    // nobody.
    PlaybackPlayerSnapshot snapshot;
    QStringList calls;
    // Empty until Playback registers its observer, so it may be called only once a Playback holds
    // this client.
    std::function<void()> changed;

    // The functions capture this object's address: it must stay in place and outlive everything
    // holding the client. Numbers go through arg(), which drops a trailing ".0", so 60.0 is logged
    // as "seek 60".
    PlaybackPlayerClient client() {
        PlaybackPlayerClient c;
        c.load = [this](const QString& url) { calls << "load " + url; };
        c.unload = [this] { calls << "unload"; };
        c.toggle = [this] { calls << "toggle"; };
        c.seek = [this](double s) { calls << QStringLiteral("seek %1").arg(s); };
        c.playTurn = [this](double s) { calls << QStringLiteral("turn %1").arg(s); };
        c.playPreview = [this](double s) { calls << QStringLiteral("preview %1").arg(s); };
        c.pause = [this] { calls << "pause"; };
        c.setRate = [this](float r) { calls << QStringLiteral("rate %1").arg(r); };
        c.snapshot = [this] { return snapshot; };
        c.observe = [this](std::function<void()> f) { changed = std::move(f); };
        return c;
    }
    // The player adopted a file of this length.
    void adopt(double duration) {
        // Replaces the whole snapshot, so an opening or playing flag set earlier is dropped and
        // the position goes back to 0.
        snapshot = {true, false, false, 0, duration};
        changed();
    }
};

class PlaybackStateTest : public sorvel::test::HomeTest {
protected:
    // Commands tap sounds: they play on a private server, never the desktop's.
    sorvel::test::PulseAudioFixture pulse;
    // Must be declared before playback: its client is made in playback's initializer, and
    // playback, which holds pointers into the player, is destroyed first.
    ScriptedPlayer player;
    Playback playback{player.client()};
    QString audio = home.path() + "/audio.m4a";
    QString other = home.path() + "/other.m4a";

    // Sounds asked for are under way before the sound server goes.
    void TearDown() override { sorvel::proto::SoundBoard::shared().waitUntilIdle(); }
    // Empty files are enough, because the scripted player never reads them; only their existence
    // matters when a target is opened.
    void SetUp() override {
        for (const QString& path : {audio, other}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    // Open, with the player adopting the file at the position given.
    void ready(double duration, double position = 0) {
        // Called again within a test, this finds the same target still open and does nothing; the
        // new duration then arrives through adopt() alone.
        playback.open(PlaybackTarget{7, audio, 1});
        player.adopt(duration);
        // Set after adopt(), which resets the position to 0, and announced by a second change so
        // that Playback takes it over.
        player.snapshot.currentTime = position;
        player.changed();
        player.calls.clear();
    }
};

TEST_F(PlaybackStateTest, OpeningFollowsThePlayerToReadyAndTheSameTargetDoesNothing) {
    // Set before the open, so that Playback finds the player busy and stays in opening until
    // adopt() reports the file.
    player.snapshot.isOpening = true;
    playback.open(PlaybackTarget{7, audio, 1});
    EXPECT_EQ(playback.state(), PlaybackLifecycleState::opening(7));
    EXPECT_EQ(player.calls, QStringList{"load " + audio});
    player.adopt(60);
    EXPECT_EQ(playback.state(), PlaybackLifecycleState::ready(7));
    EXPECT_EQ(playback.stateKind(), Playback::Ready);
    EXPECT_EQ(playback.duration(), 60);

    player.calls.clear();
    playback.open(PlaybackTarget{7, audio, 1});
    EXPECT_TRUE(player.calls.isEmpty());
    // A new audio revision of the same record opens again.
    playback.open(PlaybackTarget{7, audio, 2});
    EXPECT_EQ(player.calls, QStringList{"load " + audio});
}

TEST_F(PlaybackStateTest, AnOpenUnderWayIsNeverTakenForReady) {
    ready(60, 12);
    // The player opens the next record's file while it still holds one: the state must not read
    // ready for the new record, or its commands would play the old recording.
    player.snapshot = {true, true, false, 12, 60};
    // No change is fired afterwards, so the opening state has to come from open() itself.
    playback.open(PlaybackTarget{8, other, 1});
    EXPECT_EQ(playback.state(), PlaybackLifecycleState::opening(8));
}

TEST_F(PlaybackStateTest, NoAudioOrAMissingFileLeavesNothingToCommand) {
    ready(60, 30);
    // Moves the rate from 1 to 1.25, to show below that closing a recording resets position and
    // duration but keeps the chosen speed.
    playback.cycleRate();
    struct Case {
        const char* name;
        std::optional<PlaybackTarget> target;
        PlaybackLifecycleState state;
    };
    // A missing target and a record without audio both end in none, while a path with no file
    // behind it ends in failed and keeps the record's id.
    const std::vector<Case> cases{
        {"no target", std::nullopt, PlaybackLifecycleState::none()},
        {"a record without audio", PlaybackTarget{9, std::nullopt, 1}, PlaybackLifecycleState::none()},
        {"a deleted file", PlaybackTarget{10, home.path() + "/gone.m4a", 1},
         PlaybackLifecycleState::failed(10)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ready(60, 30);
        // The scripted unload only logs, so the test itself empties what the player reports;
        // otherwise the old 30 of 60 seconds would still be read.
        player.snapshot = {};
        playback.open(test.target);
        EXPECT_EQ(playback.state(), test.state);
        // Exactly one unload and no load: a missing file is noticed before the player is asked to
        // open it.
        EXPECT_EQ(player.calls, QStringList{"unload"});
        EXPECT_FALSE(playback.playing());
        EXPECT_EQ(playback.position(), 0);
        EXPECT_EQ(playback.positionSecond(), 0);
        EXPECT_EQ(playback.duration(), 0);
        EXPECT_EQ(playback.rate(), 1.25f);
        player.calls.clear();
        // With nothing open, commands have to stop inside Playback and never reach the player.
        playback.toggle();
        playback.playTurn(3);
        playback.playPreview(3);
        playback.seekBy(10);
        playback.setFraction(0.5);
        EXPECT_TRUE(player.calls.isEmpty());
    }
}

TEST_F(PlaybackStateTest, RelativeSeeksAndFractionsStayWithinTheFile) {
    struct Case {
        double duration, position;
        std::function<void(Playback&)> command;
        QStringList calls;
    };
    // A target below the start becomes 0 (4 - 10 = -6) and one past the end becomes the duration
    // (55 + 10 = 65, so 60). With duration 0 the length is unknown: a relative seek has no upper
    // limit, 0 + 10 = 10, but a fraction has nothing to be a part of and sends no command.
    // Fractions are limited too: 1.5 seeks to 60, and 0.25 of 60 to 15.
    const std::vector<Case> cases{
        {60, 4, [](Playback& p) { p.seekBy(-10); }, {"seek 0"}},
        {60, 55, [](Playback& p) { p.seekBy(10); }, {"seek 60"}},
        {0, 0, [](Playback& p) { p.seekBy(10); }, {"seek 10"}},
        {0, 0, [](Playback& p) { p.setFraction(0.5); }, {}},
        {60, 0, [](Playback& p) { p.setFraction(1.5); }, {"seek 60"}},
        {60, 0, [](Playback& p) { p.setFraction(0.25); }, {"seek 15"}},
    };
    for (const Case& test : cases) {
        ready(test.duration, test.position);
        test.command(playback);
        EXPECT_EQ(player.calls, test.calls) << test.duration << " " << test.position;
    }
    // A zero duration must give 0, not the result of 0 / 0.
    ready(0);
    EXPECT_EQ(playback.fraction(), 0);
    ready(60, 15);
    EXPECT_EQ(playback.fraction(), 0.25);
}

TEST_F(PlaybackStateTest, SpeedCyclesThroughTheListWithATabSound) {
    std::vector<Sound> sounds;
    // The observer writes into a local vector, so it has to be removed before this test returns.
    SoundBoard::shared().setObserver(
        [&](const SoundBoard::Started& started) { sounds.push_back(started.sound); });
    ready(60);
    QStringList rates;
    // Six presses make a full circle from the starting rate 1: the fifth wraps from 2 to 0.75 and
    // the sixth is back at 1.
    for (int i = 0; i < 6; ++i) {
        playback.cycleRate();
        rates << QString::number(playback.rate());
    }
    EXPECT_EQ(rates, (QStringList{"1.25", "1.5", "1.75", "2", "0.75", "1"}));
    EXPECT_EQ(player.calls,
              (QStringList{"rate 1.25", "rate 1.5", "rate 1.75", "rate 2", "rate 0.75", "rate 1"}));
    playback.toggle();
    // Waits before removing the observer, so that the last sound is still recorded.
    SoundBoard::shared().waitUntilIdle();
    SoundBoard::shared().setObserver({});
    const std::vector<Sound> expected{Sound::tab, Sound::tab, Sound::tab,  Sound::tab,
                                      Sound::tab, Sound::tab, Sound::pause};
    EXPECT_EQ(sounds, expected);
}

TEST_F(PlaybackStateTest, TheTickerFollowsWhilePlayingAndStopsWhenThePlayerDoes) {
    ready(60);
    // The scripted toggle starts nothing, so the flag is set first for Playback to find after its
    // command.
    player.snapshot.isPlaying = true;
    playback.toggle();
    EXPECT_TRUE(playback.playing());
    int seconds = 0;
    int positions = 0;
    QObject::connect(&playback, &Playback::positionSecondChanged, [&] { ++seconds; });
    QObject::connect(&playback, &Playback::positionChanged, [&] { ++positions; });
    // No change is fired in this loop: positions arrive only because the ticker reads the
    // snapshot. Waiting for each value before setting the next keeps any from being skipped, hence
    // seven position changes, while the whole second changes only twice, from 0 to 1 and from 1 to
    // 2.
    for (const double t : {0.3, 0.6, 0.9, 1.2, 1.5, 1.8, 2.1}) {
        player.snapshot.currentTime = t;
        ASSERT_TRUE(sorvel::test::waitUntil([&] { return playback.position() == t; }, 1s));
    }
    EXPECT_EQ(positions, 7);
    EXPECT_EQ(seconds, 2);
    EXPECT_EQ(playback.positionSecond(), 2);
    // A preview ended inside the player: within a tick the state says so, and stays ready.
    player.snapshot.isPlaying = false;
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return !playback.playing(); }, 1s));
    EXPECT_EQ(playback.state(), PlaybackLifecycleState::ready(7));
    // The ticker has stopped, so this new time goes unread and the position stays at 2.1.
    player.snapshot.currentTime = 5;
    sorvel::test::spin(300ms);
    EXPECT_EQ(playback.position(), 2.1);
}

TEST(PlaybackClockTest, ClockTextsAndBack) {
    // Fields are weighted by 60 from the right: 1:02:03 is 3600 + 120 + 3 = 3723. A sign belongs
    // to the first field only, so -1:30 is -60 + 30 = -30. Empty fields are dropped, which makes
    // 1::30 equal 90. The last two texts overflow: the first number does not fit 64 bits, the
    // second fits but not once multiplied by 60.
    const std::vector<std::pair<const char*, std::optional<double>>> texts{{"12:34", 754},
                                                                           {"1:02:03", 3723},
                                                                           {"00:05", 5},
                                                                           {"1:00:00", 3600},
                                                                           {"-1:30", -30},
                                                                           {"1::30", 90},
                                                                           {"45", {}},
                                                                           {"", {}},
                                                                           {"a:10", {}},
                                                                           {"1:2:3:4", {}},
                                                                           {" 1:30", {}},
                                                                           {"1:3x", {}},
                                                                           {"+1:30", 90},
                                                                           {"99999999999999999999:00", {}},
                                                                           {"153722867280912931:00", {}}};
    for (const auto& [text, seconds] : texts)
        EXPECT_EQ(Playback::secondsIfKnown(QString::fromLatin1(text)), seconds) << text;
    // Rounding to the nearest second comes before the split into fields: 3599.5 becomes 3600 and
    // shows as 1:00:00, not 59:60. The hour field appears only from 3600 on.
    const std::vector<std::pair<double, const char*>> clocks{
        {307, "05:07"},    {3599, "59:59"},     {59.5, "01:00"},   {0.4, "00:00"},
        {3599.4, "59:59"}, {3599.5, "1:00:00"}, {3600, "1:00:00"}, {36000, "10:00:00"}};
    for (const auto& [seconds, text] : clocks)
        EXPECT_EQ(Playback::clock(seconds), QString::fromLatin1(text)) << seconds;
}

} // namespace
