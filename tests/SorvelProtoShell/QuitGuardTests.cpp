// What a quit would cut short, and the quit that waits for it, over a busy state the test sets.

#include "Shell/QuitGuard.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using Work = QuitGuard::Work;

TEST(QuitGuardRules, WorkCloseAndTheEndOfAWait) {
    const struct {
        QuitGuard::Busy busy;
        Work work;
        QuitGuard::Close close;
        bool idleOver;
        bool savedOver;
    } cases[] = {
        {{false, false, false}, Work::none, QuitGuard::Close::quit, true, true},
        {{true, false, true}, Work::recording, QuitGuard::Close::ask, false, false},
        {{false, true, false}, Work::saving, QuitGuard::Close::hide, false, false},
        {{false, true, true}, Work::saving, QuitGuard::Close::hide, false, false},
        {{false, false, true}, Work::processing, QuitGuard::Close::hide, false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(QuitGuard::name(row.work).toStdString());
        EXPECT_EQ(QuitGuard::workOf(row.busy), row.work);
        EXPECT_EQ(QuitGuard::closing(row.work), row.close);
        EXPECT_EQ(QuitGuard::over(QuitGuard::Until::idle, row.work), row.idleOver);
        EXPECT_EQ(QuitGuard::over(QuitGuard::Until::saved, row.work), row.savedOver);
        EXPECT_FALSE(QuitGuard::over(QuitGuard::Until::nothing, row.work));
    }
}

class QuitGuardTest : public test::HomeTest {
protected:
    QuitGuard::Busy busy;
    int quits = 0;
    QuitGuard guard{{[this] { return busy; }, [this] { ++quits; }}};
};

TEST_F(QuitGuardTest, AClosedWindowQuitsOnlyOnceTheWorkHasEnded) {
    busy.processing = true;
    guard.refresh();
    EXPECT_EQ(guard.closeWindow(), "hide");
    EXPECT_TRUE(guard.waiting());
    // A stopped recording between its saving and its processing is no end of the work.
    busy = {false, false, false};
    guard.refresh();
    busy.processing = true;
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(quits, 0);
    busy.processing = false;
    guard.refresh();
    EXPECT_TRUE(test::waitUntil([&] { return quits == 1; }));
    EXPECT_FALSE(guard.waiting());
}

TEST_F(QuitGuardTest, TheMenusQuitAsksDuringWorkAndWaitsOnlyForTheSave) {
    EXPECT_TRUE(guard.quit());
    EXPECT_EQ(quits, 1);
    busy.saving = true;
    EXPECT_FALSE(guard.quit()) << "the question comes first";
    EXPECT_TRUE(guard.quit(true));
    EXPECT_EQ(quits, 1) << "not while the recording is being saved";
    busy = {false, false, true};
    guard.refresh();
    EXPECT_TRUE(test::waitUntil([&] { return quits == 2; })) << "the processing after it is cut short";

    guard.quitWhenDone();
    EXPECT_TRUE(guard.waiting());
    guard.windowShown();
    EXPECT_FALSE(guard.waiting());
    busy.processing = false;
    guard.refresh();
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(quits, 2) << "a window shown again cancels the waiting quit";
}

TEST_F(QuitGuardTest, AnOpenQuestionQuitsWhenItsWorkEndsFirstAndNotAfterStay) {
    int changes = 0;
    QObject::connect(&guard, &QuitGuard::workChanged, [&] {
        ++changes;
        EXPECT_NE(guard.work(), Work::none) << "the moment between the save and the processing is no end of the work";
    });
    busy.saving = true;
    guard.refresh();
    EXPECT_FALSE(guard.quit()) << "the question comes first";
    EXPECT_TRUE(guard.waiting());
    // The recording's files close and its processing starts in the same turn of the loop.
    busy = {false, false, false};
    guard.refresh();
    busy.processing = true;
    guard.refresh();
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(guard.work(), Work::processing);
    EXPECT_EQ(quits, 0);
    QObject::disconnect(&guard, &QuitGuard::workChanged, nullptr, nullptr);
    EXPECT_EQ(changes, 2);
    busy.processing = false;
    guard.refresh();
    EXPECT_TRUE(test::waitUntil([&] { return quits == 1; })) << "asked to quit, with nothing left to cut short";

    busy.processing = true;
    guard.refresh();
    EXPECT_FALSE(guard.quit());
    guard.stay();
    EXPECT_FALSE(guard.waiting());
    busy.processing = false;
    guard.refresh();
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(quits, 1) << "«Продолжить» takes the quit back";
    EXPECT_EQ(guard.work(), Work::none);
}

} // namespace
