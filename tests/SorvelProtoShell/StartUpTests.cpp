// The start-up task with its deferred block, now or when the launch intro finishes; the root
// state's creation: its second wave of the start-up in order, the deferred tasks after it, their
// looks two seconds later on the clock, the tasks and the launch sound after the main window's
// first frame, and a creation that is never recursive.

#include "Account/AccountServices.h"
#include "Account/AuthState.h"
#include "Launch/LaunchIntro.h"
#include "Launch/LaunchSound.h"
#include "Library/Library.h"
#include "Notes/NotesState.h"
#include "Recording/RecordingState.h"
#include "Services/Preferences.h"
#include "RootState/AppState.h"
#include "Shell/ProtoApp.h"
#include "ShellFixture.h"
#include "support/EventLoop.h"
#include "support/OwnProcess.h"
#include "support/ScopedEnvironment.h"

#include <QQuickWindow>
#include <atomic>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

class StartUpTest : public test::ShellTest {
protected:
    StartUpTest() {
        ShellHooks& hooks = ShellHooks::shared();
        const auto note = [this](const char* step) {
            return [this, step] { steps.append(QString::fromLatin1(step)); };
        };
        hooks.reportPreparationHistory = note("history");
        hooks.sweepModelServers = note("sweep");
        hooks.watchWidgetWindow = note("watch");
        hooks.morningBrief = note("brief");
        hooks.rehearseWidget = note("rehearse");
        hooks.restoreWidget = note("A");
        hooks.beginUpdates = note("B");
        hooks.lookUpdateWindows = note("B look");
        hooks.returnBorrowedDemo = note("C");
        hooks.lookUnfinishedSessions = note("C look");
        hooks.callAppInstalled = [this] {
            steps.append(QStringLiteral("call app"));
            return true;
        };
        hooks.callWatchTick = note("tick");
    }

    QStringList steps;
};

TEST_F(StartUpTest, TheSecondWaveRunsInOrderAndTheTasksFollowFromTheEventLoop) {
    // The shared root state an earlier case made (a notice asks for it) goes through the later
    // steps of its own start-up by the same hooks, and at the same window's first frame.
    if (!test::inAProcessOfItsOwn()) return;
    Library library(manual.clock());
    NotesState notes{nullptr};
    RecordingState recording{false};
    AppState state(library, notes, recording, manual.clock());
    state.startUp();
    EXPECT_EQ(steps, (QStringList{"history", "sweep", "watch", "brief", "call app", "rehearse"}))
        << "nothing of the tasks runs inside the creation";
    const QStringList lines = journal();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("состояние · ————— запуск приложения · ")));

    test::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(steps.mid(6), (QStringList{"A", "B", "C"}));
    manual.advance(std::chrono::milliseconds(1900));
    test::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(steps.size(), 9);
    manual.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(test::waitUntil([&] { return steps.size() == 11; }));
    EXPECT_EQ(steps.mid(9), (QStringList{"B look", "C look"}));
    EXPECT_EQ(steps.filter(QStringLiteral("tick")), QStringList{}) << "the call watch ticks every 3 s";
}

// The widget's window and the tasks' work are not in the main window's first frame; a window that
// never draws holds them back only for a while.
TEST_F(StartUpTest, TheTasksWaitForTheMainWindowsFirstFrame) {
    // The shared root state an earlier case made (a notice asks for it) goes through the later
    // steps of its own start-up by the same hooks, and at the same window's first frame.
    if (!test::inAProcessOfItsOwn()) return;
    for (const bool shown : {true, false}) {
        steps.clear();
        QQuickWindow window;
        window.setTitle(QStringLiteral("SORVEL"));
        window.resize(320, 240);
        std::atomic<bool> drawn = false;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { drawn = true; },
                         Qt::DirectConnection);
        bool drawnAtA = false;
        ShellHooks::shared().restoreWidget = [&] {
            steps.append(QStringLiteral("A"));
            drawnAtA = drawn;
        };
        Library library(manual.clock());
        NotesState notes{nullptr};
        RecordingState recording{false};
        AppState state(library, notes, recording, manual.clock());
        state.startUp();
        test::spin(std::chrono::milliseconds(30));
        EXPECT_EQ(steps.size(), 6) << "the window has drawn nothing yet; shown: " << shown;
        if (shown) window.show();
        EXPECT_TRUE(test::waitUntil([&] { return steps.size() == 9; })) << "shown: " << shown;
        EXPECT_EQ(steps.mid(6), (QStringList{"A", "B", "C"})) << "shown: " << shown;
        EXPECT_EQ(drawnAtA, shown);
    }
}

// The launch sound's samples are decoded once the window has drawn, not before.
TEST_F(StartUpTest, TheLaunchSoundIsPreparedAfterTheMainWindowsFirstFrame) {
    ProtoApp::fillWidgetHooks();
    QQuickWindow window;
    window.setTitle(QStringLiteral("SORVEL"));
    window.resize(320, 240);
    callHook(ShellHooks::shared().prepareLaunchSound);
    test::spin(std::chrono::milliseconds(30));
    EXPECT_FALSE(LaunchSound::shared().isReady()) << "the window has drawn nothing yet";
    window.show();
    EXPECT_TRUE(test::waitUntil([] { return LaunchSound::shared().isReady(); }));
    EXPECT_TRUE(LaunchSound::shared().ready().has_value());
}

TEST_F(StartUpTest, TheSharedStateIsCreatedOnceEvenWhenItsStartUpAsksForIt) {
    // About the shared state's making, which an earlier case in this process has done.
    if (!test::inAProcessOfItsOwn()) return;
    AppState* seen = nullptr;
    ShellHooks::shared().sweepModelServers = [&] { seen = &AppState::shared(); };
    AppState& state = AppState::shared();
    EXPECT_EQ(seen, &state);
    EXPECT_EQ(&AppState::shared(), &state);
    EXPECT_EQ(journal().filter(QStringLiteral("запуск приложения")).size(), 1);
}

class StartUpTaskTest : public test::ShellTest {
protected:
    StartUpTaskTest() {
        // No stored session: the check settles signed out without a server.
        AccountServices::current() = {};
        AccountServices::current().hasStoredSessionOffMain = []() -> QCoro::Task<bool> { co_return false; };
        ShellHooks& hooks = ShellHooks::shared();
        const auto note = [this](const char* step) {
            return [this, step] { steps.append(QString::fromLatin1(step)); };
        };
        hooks.installDictationHotkey = note("hotkey");
        // Each case starts signed in, so the session check between the key monitors and the
        // launch sound shows as a changed phase.
        hooks.installTextKeys = [this] {
            steps.append(QStringLiteral("text keys"));
            if (AuthState::shared().phase().kind != AppPhase::Case::working)
                steps.append("checked too early");
        };
        hooks.beginModelWarmup = note("warmup");
        hooks.startWatchedFolder = note("folder");
        hooks.startLink = note("link");
        hooks.menuBarProbe = [this](const QString& value) { steps.append("probe:" + value); };
        hooks.prepareLaunchSound = [this] {
            steps.append(QStringLiteral("launch sound"));
            if (AuthState::shared().phase().kind == AppPhase::Case::working) steps.append("never checked");
        };
        hooks.restoreTheme = note("theme");
        hooks.enableSounds = [this](bool on) { steps.append(on ? "sounds on" : "sounds off"); };
    }

    QStringList steps;
    test::ScopedEnvironment environment;
};

TEST_F(StartUpTaskTest, WithoutTheIntroTheDeferredBlockRunsBeforeTheLaunchSoundAndTheIcon) {
    const struct {
        bool link;
        std::optional<std::string> probe;
        bool sounds;
        QStringList deferred;
    } cases[] = {
        {false, std::nullopt, true, {"warmup", "folder"}},
        {true, std::nullopt, false, {"warmup", "folder", "link"}},
        // An empty value still asks for the probe.
        {false, "", true, {"warmup", "folder", "probe:"}},
        {true, "bar", true, {"warmup", "folder", "link", "probe:bar"}},
    };
    for (const auto& c : cases) {
        steps.clear();
        Preferences::setFlag(QStringLiteral("sorvel.proto.link.on"), c.link);
        Preferences::setFlag(QStringLiteral("sorvel.proto.sounds"), c.sounds);
        if (c.probe)
            environment.set("SORVEL_BAR_PROBE", *c.probe);
        else
            environment.unset("SORVEL_BAR_PROBE");
        AuthState::shared().setPhase(AppPhase::working());
        LaunchIntro intro(false);
        ProtoApp::startupTask(intro);
        const QStringList expected =
            QStringList{"hotkey", "text keys"} + c.deferred +
            QStringList{"launch sound", "theme", c.sounds ? "sounds on" : "sounds off"};
        EXPECT_EQ(steps, expected) << c.deferred.join(' ').toStdString();
        EXPECT_TRUE(
            test::waitUntil([] { return AuthState::shared().phase().kind == AppPhase::Case::signedOut; }));
    }
}

TEST_F(StartUpTaskTest, WhileTheIntroPlaysTheDeferredBlockWaitsAndRunsOnceWhenItFinishes) {
    Preferences::setFlag(QStringLiteral("sorvel.proto.link.on"), true);
    environment.unset("SORVEL_BAR_PROBE");
    AuthState::shared().setPhase(AppPhase::working());
    LaunchIntro intro(true);
    ProtoApp::startupTask(intro);
    EXPECT_EQ(steps, (QStringList{"hotkey", "text keys", "launch sound", "theme", "sounds on"}));
    EXPECT_EQ(intro.pendingCount(), 1u);
    steps.clear();
    intro.finish();
    EXPECT_EQ(steps, (QStringList{"warmup", "folder", "link"}));
    EXPECT_FALSE(intro.isRunning());
    steps.clear();
    intro.finish();
    EXPECT_TRUE(steps.isEmpty()) << "the block runs once";
}

} // namespace
