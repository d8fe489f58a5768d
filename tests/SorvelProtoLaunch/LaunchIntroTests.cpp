// The launch intro's gate on the start-up work, its sound and the splash's sequence, on a manual
// clock with the account phase set by the test.

#include "Account/AuthState.h"
#include "Journal/Trace.h"
#include "Launch/LaunchIntro.h"
#include "Launch/LaunchIntroSequence.h"
#include "Services/Preferences.h"
#include "SorvelProto/JournalFiles.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::AppPhase;
using proto::AuthState;
using proto::LaunchIntro;
using proto::LaunchIntroSequence;
using namespace std::chrono_literals;

// Keeps the dictation warm-up out of the start-up work and reads the journal back as the record of
// what the intro did.
class LaunchIntroTest : public HomeTest {
protected:
    void SetUp() override {
        // No first-launch dictation warm-up in these cases.
        UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.tourDone"), true);
    }
    [[nodiscard]] QStringList journal() const { return withoutTimes(readLines(proto::Trace::filePath())); }
    // The sound is judged by the journal line written when it starts, so these tests don't depend
    // on audio being heard.
    [[nodiscard]] int soundLines() const {
        return int(journal().count(QStringLiteral("состояние · заставка: машинка пошла")));
    }
};

TEST_F(LaunchIntroTest, WorkWaitsForTheIntroOrRunsAtOnceWithoutIt) {
    QStringList ran;
    // With the intro off there is nothing to wait for, so the work runs inside the afterIntro()
    // call itself.
    LaunchIntro off(false);
    off.afterIntro([&] { ran << "at once"; });
    EXPECT_EQ(ran, QStringList{"at once"});

    LaunchIntro on(true);
    on.afterIntro([&] { ran << "first"; });
    on.afterIntro([&] { ran << "second"; });
    EXPECT_EQ(on.pendingCount(), 2u);
    // Runs the waiting work in the order it was added and empties the list, so the second finish()
    // finds nothing to run. Work added later runs at once.
    on.finish();
    EXPECT_EQ(ran, (QStringList{"at once", "first", "second"}));
    on.finish();
    EXPECT_EQ(ran.size(), 3) << "each runs once";
    on.afterIntro([&] { ran << "after"; });
    EXPECT_EQ(ran.last(), "after");
}

TEST_F(LaunchIntroTest, TheSoundStartsOncePerProcessAndOnlyWithInterfaceSoundsOn) {
    proto::Preferences::setFlag(QStringLiteral("sorvel.proto.sounds"), false);
    // With sounds off the call leaves no line, and it doesn't keep the next intro from playing
    // once they are on.
    LaunchIntro silent(true);
    silent.startSound();
    EXPECT_EQ(soundLines(), 0);

    proto::Preferences::setFlag(QStringLiteral("sorvel.proto.sounds"), true);
    LaunchIntro intro(true);
    intro.startSound();
    intro.startSound();
    EXPECT_EQ(soundLines(), 1);
}

// Runs the splash on the manual clock. The splash is declared after the clock and the intro it is
// given, so it is destroyed before them.
class SplashTest : public LaunchIntroTest {
protected:
    ManualClock manual;
    LaunchIntro intro{true, design::SorvelLaunchTake::steady(8)};
    std::unique_ptr<LaunchIntroSequence> splash;
    int finishes = 0;

    // The phase, the onScreen callback and the connection are all set before start(), so the
    // sequence doesn't miss them. The logo is reported as started only once the splash is on
    // screen, and the helper returns when the sequence sleeps on the clock; advancing earlier
    // would move time with no one waiting.
    void open(AppPhase phase) {
        AuthState::shared().setPhase(phase);
        splash = std::make_unique<LaunchIntroSequence>(AuthState::shared(), intro, manual.clock());
        splash->onScreen = [] { return true; };
        QObject::connect(splash.get(), &LaunchIntroSequence::finished, [this] { ++finishes; });
        splash->start();
        ASSERT_TRUE(waitUntil([&] { return splash->isOnScreen(); }));
        splash->setLogoStarted(true);
        ASSERT_TRUE(waitUntil([&] { return manual.pendingSleeps() == 1; })) << "waits for the typing";
    }
    // Moves the clock to a time after time zero, past waits that started at zero.
    void at(double seconds) {
        // The clock takes steps, while the tests name times from zero, so the time already passed
        // is subtracted. at(1.028) followed by at(1.648) advances 1028 ms and then 620 ms. Times
        // must therefore be given in rising order.
        manual.advance(std::chrono::milliseconds(qint64(seconds * 1000)) - elapsed);
        elapsed = std::chrono::milliseconds(qint64(seconds * 1000));
        spin(10ms);
    }
    std::chrono::milliseconds elapsed{0};
};

TEST_F(SplashTest, DecidedBeforeTheTypingEndsItLeavesAtTheExitTimeWithoutTheStatusLine) {
    open(AppPhase::signedOut());
    at(1.028);
    EXPECT_FALSE(splash->isSettled());
    at(1.648);
    EXPECT_TRUE(splash->isSettled());
    EXPECT_TRUE(splash->isLeaving());
    EXPECT_FALSE(splash->isStatusVisible());
    EXPECT_TRUE(waitUntil([&] { return finishes == 1; }));
    // A skip after the end must not finish the splash a second time; the pause after it leaves
    // room for a late signal.
    splash->skip();
    spin(500ms);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(splash->accessibleName(), "SORVEL");
}

TEST_F(SplashTest, WhileTheAccountIsCheckedItShowsTheStatusAndStaysUntilThePhaseChanges) {
    open(AppPhase::checking());
    at(1.028);
    EXPECT_TRUE(splash->isStatusVisible());
    EXPECT_EQ(splash->statusFade(), 350);
    EXPECT_EQ(splash->accessibleName(), "SORVEL, проверяю сессию");
    // With the status line shown the splash settles at 1.878 s, not at 1.648 s as in the case
    // without it. Settled alone isn't enough to leave while the account is still being checked.
    at(1.878);
    EXPECT_TRUE(splash->isSettled());
    EXPECT_FALSE(splash->isLeaving()) << "the check still runs";
    at(30);
    EXPECT_FALSE(splash->isLeaving());
    // The phase change makes it leave within this call, with no clock step; even 30 s of waiting
    // did not.
    AuthState::shared().setPhase(AppPhase::working());
    EXPECT_TRUE(splash->isLeaving());
    EXPECT_TRUE(waitUntil([&] { return finishes == 1; }));
}

TEST_F(SplashTest, ASkipLeavesAtOnceOrTurnsTheSplashIntoTheWaitingScreen) {
    open(AppPhase::checking());
    // The account is still being checked, so the skip only settles the splash and brings the
    // status in with the shorter fade, 250 instead of 350. Leaving waits for the phase.
    splash->skip();
    EXPECT_TRUE(splash->isSettled());
    EXPECT_TRUE(splash->isStatusVisible());
    EXPECT_EQ(splash->statusFade(), 250);
    EXPECT_FALSE(splash->isLeaving());
    AuthState::shared().setPhase(AppPhase::signedOut());
    EXPECT_TRUE(splash->isLeaving());
    EXPECT_TRUE(waitUntil([&] { return finishes == 1; }));
    // The sequence goes on after the skip, to no effect.
    at(3);
    EXPECT_EQ(finishes, 1);
}

TEST_F(SplashTest, ASplashWhoseLogoNeverDrawsStillStartsItsSoundAndGoesOn) {
    AuthState::shared().setPhase(AppPhase::working());
    splash = std::make_unique<LaunchIntroSequence>(AuthState::shared(), intro, manual.clock());
    splash->onScreen = [] { return true; };
    splash->start();
    // The logo is never reported as started, so the sequence has to give up that wait by itself.
    // The 5 s are real time, as the manual clock isn't advanced here.
    EXPECT_TRUE(waitUntil([&] { return manual.pendingSleeps() == 1; }, 5s)) << "the wait for time zero ends";
    EXPECT_EQ(soundLines(), 1);
}

TEST_F(SplashTest, ASplashTakenAwayBeforeItsFirstFrameEndsItsSequence) {
    AuthState::shared().setPhase(AppPhase::working());
    splash = std::make_unique<LaunchIntroSequence>(AuthState::shared(), intro, manual.clock());
    splash->onScreen = [] { return true; };
    splash->start();
    ASSERT_TRUE(waitUntil([&] { return splash->isOnScreen(); }));
    // Destroyed while it still waits for the logo to start. The sequence must end with it, leaving
    // no sleep on the clock that could wake up for an object that is gone.
    splash.reset();
    spin(100ms);
    EXPECT_EQ(manual.pendingSleeps(), 0);
    EXPECT_EQ(soundLines(), 0) << "no sound for a splash that is gone";
}

} // namespace
} // namespace sorvel::test
