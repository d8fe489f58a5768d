/*
 * Checks that work given to offThread runs on another thread while its awaiter resumes on its own,
 * with results and exceptions carried back. The work reports through captured pointers or its
 * return value, and the tests compare the recorded threads with the current one. A second form
 * takes a given thread and must run the work there in posting order.
 */
#include "SorvelStorage/Async/OffThread.h"
#include "support/RunTask.h"

#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using sorvel::async::offThread;

// Records the thread it was destroyed on.
struct Witness {
    QThread** destroyedOn;
    explicit Witness(QThread** slot)
        : destroyedOn(slot) {}
    // Emptying the source's slot keeps a moved-from Witness from writing in its destructor, so
    // only the last owner reports a thread.
    Witness(Witness&& other) noexcept
        : destroyedOn(std::exchange(other.destroyedOn, nullptr)) {}
    ~Witness() {
        if (destroyedOn) *destroyedOn = QThread::currentThread();
    }
};

// Has no std::exception base, so a handler for that type would not match it.
struct NotStandard {
    int code;
};

// Checks the thread from inside the awaiting coroutine, after the co_await, and returns the thread
// it resumed on for the caller to compare. The unique_ptr result also proves that a move-only
// value gets through.
QCoro::Task<QThread*> resumedOn(QCoro::Task<std::unique_ptr<QThread*>> task) {
    auto ran = co_await std::move(task);
    EXPECT_NE(*ran, QThread::currentThread());
    co_return QThread::currentThread();
}

TEST(OffThreadTest, RunsElsewhereAndResumesOnTheAwaitingThreadWithAMoveOnlyResult) {
    // Stays null until the Witness is destroyed, which tells "never destroyed" apart from
    // "destroyed on the wrong thread".
    QThread* witnessDied = nullptr;
    auto working = offThread([witness = std::make_unique<Witness>(&witnessDied)] {
        return std::make_unique<QThread*>(QThread::currentThread());
    });
    EXPECT_EQ(sorvel::test::runTask(resumedOn(std::move(working))), QThread::currentThread());
    // What the work held is let go where it ran, not on the awaiting thread.
    ASSERT_NE(witnessDied, nullptr);
    EXPECT_NE(witnessDied, QThread::currentThread());
}

TEST(OffThreadTest, RethrowsTheWorksOwnException) {
    auto failing = offThread([]() -> int { throw std::invalid_argument("bad archive"); });
    try {
        sorvel::test::runTask(std::move(failing));
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "bad archive");
    }

    // Not only standard exceptions: whatever was thrown arrives as itself.
    auto foreign = offThread([] { throw NotStandard{7}; });
    try {
        sorvel::test::runTask(std::move(foreign));
        FAIL() << "no exception";
    } catch (const NotStandard& error) {
        EXPECT_EQ(error.code, 7);
    }
}

QCoro::Task<> runInOrder(QThread& thread, std::vector<int>* order, std::vector<QThread*>* threads) {
    // All five works are posted before the first is awaited, so the order comes from the thread's
    // queue and not from awaiting them one by one.
    std::vector<QCoro::Task<>> works;
    for (int i = 0; i < 5; ++i)
        works.push_back(offThread(thread, [i, order, threads] {
            order->push_back(i);
            threads->push_back(QThread::currentThread());
        }));
    for (auto& work : works)
        co_await work;
}

TEST(OffThreadTest, RunsOnANamedThreadInTheOrderPosted) {
    QThread thread;
    thread.setObjectName(QStringLiteral("sorvel-engine"));
    thread.start();
    std::vector<int> order;
    std::vector<QThread*> threads;
    sorvel::test::runTask(runInOrder(thread, &order, &threads));
    // The vectors are read only after the thread has finished. The wait also matters because a
    // QThread must not be destroyed while it is still running.
    thread.quit();
    thread.wait();

    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (QThread* ran : threads)
        EXPECT_EQ(ran, &thread);
}

} // namespace
