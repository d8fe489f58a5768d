// The root state's creation: its second wave of the start-up in order, the deferred tasks after
// it, their looks two seconds later on the clock, and a creation that is never recursive.

#include "Library/Library.h"
#include "Notes/NotesState.h"
#include "Recording/RecordingState.h"
#include "Shell/AppState.h"
#include "ShellFixture.h"
#include "support/EventLoop.h"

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
    Library library(manual.clock());
    NotesState notes;
    RecordingState recording;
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

TEST_F(StartUpTest, TheSharedStateIsCreatedOnceEvenWhenItsStartUpAsksForIt) {
    AppState* seen = nullptr;
    ShellHooks::shared().sweepModelServers = [&] { seen = &AppState::shared(); };
    AppState& state = AppState::shared();
    EXPECT_EQ(seen, &state);
    EXPECT_EQ(&AppState::shared(), &state);
    EXPECT_EQ(journal().filter(QStringLiteral("запуск приложения")).size(), 1);
}

} // namespace
