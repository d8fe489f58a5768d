#include "SorvelStorage/Async/Event.h"
#include "support/RunTask.h"

#include <QCoroTask>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using sorvel::async::Event;

QCoro::Task<> waitOnce(Event* event, std::vector<QString>* log, QString name) {
    co_await *event;
    log->push_back(name);
}

TEST(EventTest, SetReleasesEveryWaiterFromTheEventLoopAndASetEventDoesNotSuspend) {
    Event event;
    std::vector<QString> log;
    auto a = waitOnce(&event, &log, "a");
    auto b = waitOnce(&event, &log, "b");
    EXPECT_FALSE(a.isReady());
    event.set();
    // Not inside set(): the code that set it goes on first.
    log.push_back("setter");
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return a.isReady() && b.isReady(); }));
    EXPECT_EQ(log, (std::vector<QString>{"setter", "a", "b"}));

    auto late = waitOnce(&event, &log, "late");
    EXPECT_TRUE(late.isReady());
    EXPECT_EQ(log.back(), "late");
}

struct Queue {
    std::vector<int> values;
    bool ended = false;
    Event changed;
};

QCoro::Task<std::vector<int>> drain(Queue* queue) {
    std::vector<int> seen;
    for (;;) {
        while (queue->values.empty() && !queue->ended) {
            queue->changed.reset();
            co_await queue->changed;
        }
        if (queue->values.empty()) co_return seen;
        seen.insert(seen.end(), queue->values.begin(), queue->values.end());
        queue->values.clear();
    }
}

TEST(EventTest, ResetMakesItAWakeUpForAConditionThatChanges) {
    Queue queue;
    auto reading = drain(&queue);
    for (int i = 1; i <= 3; ++i) {
        queue.values.push_back(i);
        queue.changed.set();
        sorvel::test::spin(std::chrono::milliseconds(5));
    }
    queue.values.push_back(4);
    queue.values.push_back(5);
    queue.changed.set();
    queue.ended = true;
    queue.changed.set();
    EXPECT_EQ(sorvel::test::runTask(std::move(reading)), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(EventTest, AnEventDestroyedAfterSetDropsItsPendingWakeUps) {
    auto event = std::make_unique<Event>();
    std::vector<QString> log;
    auto waiter = waitOnce(event.get(), &log, "waiter");
    event->set();
    event.reset();
    sorvel::test::spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(waiter.isReady());
}

} // namespace
