/*
 * Drives the transcript audio player through loading, playing, seeking and previews, using
 * generated tones and a sound server fixture. Opening is asynchronous: load() returns while
 * isOpening() is true, and the tests run the event loop until the file is available or the opening
 * has ended. Playback itself runs in real time, while the stop of a preview waits on a clock that
 * the tests advance by hand. The fixture counts onChange calls, and tests that check the count
 * reset it just before the steps they measure.
 */
#include "SorvelMeetings/MeetingTranscriptAudioPlayer.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "support/OwnProcess.h"
#include "support/PulseAudioFixture.h"
#include "support/SteppedTone.h"
#include "support/TestHome.h"

#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using sorvel::meetings::MeetingTranscriptAudioPlayer;
using sorvel::test::SteppedTone;
using sorvel::test::waitUntil;

class MeetingTranscriptAudioPlayerTest : public sorvel::test::HomeTest {
protected:
    // The sound server comes first: Qt connects to it once per process, so each case runs in a
    // process of its own when the run holds others.
    sorvel::test::PulseAudioFixture pulse;
    // Declared before the player, which takes its clock on construction and so must be destroyed
    // first.
    sorvel::test::ManualClock manual;
    MeetingTranscriptAudioPlayer player{manual.clock()};
    int changes = 0;
    QString first = home.path() + "/first.m4a";
    QString second = home.path() + "/second.m4a";

    void SetUp() override {
        // The two files differ in length, so duration() is enough to tell which one is loaded.
        SteppedTone{.seconds = 40}.write(first);
        SteppedTone{.seconds = 20, .base = 2000}.write(second);
        player.onChange = [this] { ++changes; };
    }
    void open(const QString& path) {
        player.load(path);
        // Waiting for the opening to end, not for the file to be available, lets a failed open
        // stop the wait at once; the next line then reports it.
        ASSERT_TRUE(waitUntil([&] { return !player.isOpening(); }));
        ASSERT_TRUE(player.isAvailable());
    }
};

TEST_F(MeetingTranscriptAudioPlayerTest, RequestsMadeWhileOpeningWaitForTheFile) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    struct Case {
        const char* name;
        std::function<void(MeetingTranscriptAudioPlayer&)> requests;
        bool playing;
        double position;
        int changes;
    };
    // One request at most is kept during opening. After seek(10) then play(), playback starts at
    // 0, so the seek was replaced; pause() does not replace a waiting play. A load with no request
    // makes one change and a kept request brings it to two. The last case lands at 39.9, which is
    // the 40 second length less an end margin of 0.1.
    const std::vector<Case> cases{
        {"nothing kept", [](auto&) {}, false, 0, 1},
        {"only the last request waits",
         [](auto& p) {
             p.seek(10);
             p.play();
         },
         true, 0, 2},
        {"a turn plays from its start", [](auto& p) { p.playTurn(30); }, true, 30, 2},
        {"pause keeps the play",
         [](auto& p) {
             p.play();
             p.pause();
         },
         true, 0, 2},
        {"a seek", [](auto& p) { p.seek(12.5); }, false, 12.5, 2},
        {"a seek past the end", [](auto& p) { p.seek(100); }, false, 39.9, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Without this, load(first) would find the file of the previous case still open and do
        // nothing. It comes before the counter is reset so that its own notifications are not
        // counted.
        player.unload();
        changes = 0;
        player.load(first);
        EXPECT_TRUE(player.isOpening());
        test.requests(player);
        // Loading what is opening changes nothing.
        player.load(first);
        ASSERT_TRUE(waitUntil([&] { return player.isAvailable(); }));
        EXPECT_FALSE(player.isOpening());
        // While playing, the position has already moved on when it is read, so anything from the
        // start point to half a second later passes; a paused position must match almost exactly.
        EXPECT_EQ(player.isPlaying(), test.playing);
        // Playing, the position runs on from where the kept request put it.
        EXPECT_NEAR(player.currentTime(), test.position + (test.playing ? 0.25 : 0),
                    test.playing ? 0.25 : 1e-9);
        EXPECT_EQ(changes, test.changes);
        EXPECT_NEAR(player.duration(), 40.0, 0.01);
    }
    // Loading what is loaded changes nothing either.
    const double position = player.currentTime();
    player.load(first);
    EXPECT_FALSE(player.isOpening());
    EXPECT_EQ(player.currentTime(), position);
}

TEST_F(MeetingTranscriptAudioPlayerTest, LoadingAnotherFileDropsThePlayingOneAtOnce) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    open(first);
    player.playTurn(5);
    ASSERT_TRUE(player.isPlaying());
    changes = 0;
    player.load(second);
    // Nothing of the first file is left to act on.
    EXPECT_TRUE(player.isOpening());
    EXPECT_FALSE(player.isAvailable());
    EXPECT_FALSE(player.isPlaying());
    // Position and duration fall to zero as soon as load() returns, before the new file is ready.
    EXPECT_EQ(player.currentTime(), 0);
    EXPECT_EQ(player.duration(), 0);
    // Made while the second file is opening, so it is kept for that file and decides the position
    // checked below.
    player.seek(7);
    ASSERT_TRUE(waitUntil([&] { return player.isAvailable(); }));
    EXPECT_NEAR(player.duration(), 20.0, 0.01);
    EXPECT_EQ(player.currentTime(), 7);
    EXPECT_FALSE(player.isPlaying());
    // The same count as a load into an empty player with one kept request: dropping the playing
    // file costs no extra notification.
    EXPECT_EQ(changes, 2);
}

TEST_F(MeetingTranscriptAudioPlayerTest, AnotherFileAtTheSamePathOpensAgain) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    open(first);
    player.seek(5);
    // A file renamed over the path (a rebuilt track), then one written over it in place.
    const QString rebuilt = home.path() + "/rebuilt.m4a";
    SteppedTone{.seconds = 12}.write(rebuilt);
    // A rename puts a different file under the same path. The path alone therefore cannot tell the
    // player that its content is current.
    ASSERT_EQ(std::rename(QFile::encodeName(rebuilt).constData(), QFile::encodeName(first).constData()), 0);
    // The first round loads the renamed 12 second file. The second overwrites that file in place
    // with 25 seconds before loading.
    for (const int seconds : {12, 25}) {
        SCOPED_TRACE(seconds);
        if (seconds == 25) SteppedTone{.seconds = 25}.write(first);
        player.load(first);
        EXPECT_TRUE(player.isOpening());
        EXPECT_FALSE(player.isAvailable());
        ASSERT_TRUE(waitUntil([&] { return player.isAvailable(); }));
        EXPECT_NEAR(player.duration(), seconds, 0.01);
        // The earlier seek to 5 belonged to the old content and must not carry over.
        EXPECT_EQ(player.currentTime(), 0);
    }
    // The same file again keeps what is open.
    player.seek(3);
    player.load(first);
    EXPECT_FALSE(player.isOpening());
    EXPECT_EQ(player.currentTime(), 3);

    // Replaced under a paused player that nobody loads again: the next play opens it first.
    SteppedTone{.seconds = 8}.write(rebuilt);
    ASSERT_EQ(std::rename(QFile::encodeName(rebuilt).constData(), QFile::encodeName(first).constData()), 0);
    // With no load() in between, playTurn() itself has to notice the replacement. It reopens the
    // path and keeps the turn, so playback starts at 2 in the new 8 second file.
    player.playTurn(2);
    EXPECT_TRUE(player.isOpening());
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying(); }));
    EXPECT_NEAR(player.duration(), 8, 0.01);
    EXPECT_GE(player.currentTime(), 2);
}

TEST_F(MeetingTranscriptAudioPlayerTest, FilesThatCannotPlayLeaveThePlayerEmpty) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    open(first);
    player.play();
    // The first file is still playing here, so the first failing load also has to clear a live
    // player.
    changes = 0;
    QFile text(home.path() + "/notes.m4a");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a recording");
    text.close();
    // One file that exists but holds no audio, and one path with no file. Both must end the
    // opening and leave nothing that play() could start.
    for (const QString& path : {text.fileName(), home.path() + "/missing.m4a"}) {
        player.load(path);
        ASSERT_TRUE(waitUntil([&] { return !player.isOpening(); }));
        EXPECT_FALSE(player.isAvailable());
        EXPECT_FALSE(player.isPlaying());
        player.play();
        EXPECT_FALSE(player.isPlaying());
    }
    // Two failed loads and two refused plays make two changes altogether.
    EXPECT_EQ(changes, 2);
}

TEST_F(MeetingTranscriptAudioPlayerTest, SeeksAndSpeedsAreKeptWithinBounds) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    open(first);
    // Targets below zero land at 0. Those beyond the last 0.1 second land at 39.9, including 40
    // itself, which is the exact length.
    for (const auto& [target, landed] :
         std::vector<std::pair<double, double>>{{-3, 0}, {12.25, 12.25}, {40, 39.9}, {999, 39.9}}) {
        player.seek(target);
        EXPECT_NEAR(player.currentTime(), landed, 1e-9) << target;
    }
    // The speed is held between 0.5 and 2, and a value inside that range is kept as asked.
    for (const auto& [asked, kept] :
         std::vector<std::pair<float, float>>{{0.25f, 0.5f}, {3.0f, 2.0f}, {1.5f, 1.5f}}) {
        player.setRate(asked);
        EXPECT_EQ(player.rate(), kept) << asked;
    }
    player.unload();
    // The speed belongs to the player and not to the file, so unloading leaves it in place.
    EXPECT_EQ(player.rate(), 1.5f);
    // In a file shorter than the end margin every seek lands at its start.
    const QString blip = home.path() + "/blip.caf";
    SteppedTone{.seconds = 1}.write(blip, SteppedTone::Container::caf);
    // Truncating the one second file leaves 8896 bytes, and the assertion after opening confirms
    // that this is under 0.1 second of audio. Length less margin is then negative, so the upper
    // bound for a seek has to stop at 0.
    QFile::resize(blip, 4096 + 2400 * 2);
    open(blip);
    ASSERT_LT(player.duration(), 0.1);
    player.seek(0.02);
    EXPECT_EQ(player.currentTime(), 0);
}

TEST_F(MeetingTranscriptAudioPlayerTest, APreviewPausesAfterItsLengthOfRealTime) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    open(first);
    player.playPreview(8, 6);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(player.currentTime(), 8, 0.1);
    // The stop has to be waiting on the clock before time is advanced; otherwise the advance could
    // pass before there was anything to wake.
    ASSERT_TRUE(waitUntil([&] { return manual.pendingSleeps() == 1; }));
    // 5900 ms leaves the six second preview 100 ms short. The short spin gives a stop that came
    // too early the chance to show itself.
    manual.advance(5900ms);
    sorvel::test::spin(100ms);
    EXPECT_TRUE(player.isPlaying());
    manual.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }));
    EXPECT_GT(player.currentTime(), 8);

    // Played on before its length, a preview becomes ordinary playback.
    player.playPreview(20, 6);
    player.play();
    // Seven seconds is more than the preview's six, so a stop that was still pending would pause
    // the player here.
    manual.advance(7s);
    sorvel::test::spin(100ms);
    EXPECT_TRUE(player.isPlaying());

    // Paused by toggle, its stop is cancelled: the next toggle plays on with none.
    player.playPreview(20, 6);
    player.toggle();
    EXPECT_FALSE(player.isPlaying());
    player.toggle();
    manual.advance(7s);
    sorvel::test::spin(100ms);
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(MeetingTranscriptAudioPlayerTest, TheEndOfTheFileIsTakenOnlyFromItsOwnLoad) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    open(second);
    player.play();
    // The generation of the second file's load. It is handed back later, when the first file is
    // playing, as an end signal that arrives late.
    const uint64_t before = player.generation();
    player.unload();
    open(first);
    player.play();
    player.audioPlayerDidFinishPlaying(before);
    sorvel::test::spin(100ms);
    EXPECT_TRUE(player.isPlaying());

    // The real end: the last frame heard.
    player.seek(39.5);
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }, 5s));
    EXPECT_EQ(player.currentTime(), player.duration());
}

TEST_F(MeetingTranscriptAudioPlayerTest, ATurnIsActiveFromItsStartToItsEnd) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    EXPECT_FALSE(player.isTurnActive(0, 10));
    open(first);
    struct Case {
        double position, start, end;
        bool active;
    };
    // The start belongs to the turn and the end does not: 5–8 holds 7.9 but not 8. When the end is
    // not after the start, as in 5–5 or 5–2, it is ignored and the turn stays active from its
    // start onwards, even at 30.
    for (const Case& test : std::vector<Case>{{7.9, 5, 8, true},
                                              {8, 5, 8, false},
                                              {4.9, 5, 8, false},
                                              {5, 5, 5, true},
                                              {30, 5, 5, true},
                                              {30, 5, 2, true}}) {
        player.seek(test.position);
        EXPECT_EQ(player.isTurnActive(test.start, test.end), test.active)
            << test.position << " in " << test.start << "–" << test.end;
    }
}

} // namespace
