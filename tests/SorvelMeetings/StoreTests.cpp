#include "SorvelMeetings/Store/SleepWaiter.h"
#include "SorvelMeetings/Store/Store.h"
#include "SorvelMeetings/Store/TestClock.h"
#include "SorvelMeetings/Store/TestStore.h"
#include "support/EventLoop.h"

#include <QString>
#include <gtest/gtest.h>
#include <unordered_map>
#include <vector>

namespace sorvel::store {
namespace {

using namespace std::chrono_literals;

// A small feature that exercises every kind of effect.
struct Toy {
    struct State {
        int count = 0;
        QString text;
        QStringList log;
        friend bool operator==(const State&, const State&) = default;
        static auto fields() {
            return std::make_tuple(field("count", &State::count), field("text", &State::text),
                                   field("log", &State::log));
        }
    };
    struct Increment {
        friend bool operator==(const Increment&, const Increment&) = default;
    };
    struct SetText {
        QString text;
        friend bool operator==(const SetText&, const SetText&) = default;
    };
    struct Note {
        QString word;
        friend bool operator==(const Note&, const Note&) = default;
    };
    struct StartTimer {
        friend bool operator==(const StartTimer&, const StartTimer&) = default;
    };
    struct StartUnderTwoIDs {
        friend bool operator==(const StartUnderTwoIDs&, const StartUnderTwoIDs&) = default;
    };
    struct StartGated {
        friend bool operator==(const StartGated&, const StartGated&) = default;
    };
    struct StartChain {
        friend bool operator==(const StartChain&, const StartChain&) = default;
    };
    struct NoteTwice {
        friend bool operator==(const NoteTwice&, const NoteTwice&) = default;
    };
    struct Restart {
        friend bool operator==(const Restart&, const Restart&) = default;
    };
    struct Stop {
        int id = 0;
        friend bool operator==(const Stop&, const Stop&) = default;
    };
    struct NoteAtOnce {
        friend bool operator==(const NoteAtOnce&, const NoteAtOnce&) = default;
    };
    using Action = std::variant<Increment, SetText, Note, StartTimer, StartUnderTwoIDs, StartGated, StartChain,
                                NoteTwice, Stop, Restart, NoteAtOnce>;

    struct Timer {
        friend bool operator==(const Timer&, const Timer&) = default;
    };
    struct Session {
        friend bool operator==(const Session&, const Session&) = default;
    };
    struct Segment {
        int number = 0;
        friend bool operator==(const Segment&, const Segment&) = default;
    };
    using CancelID = std::variant<Timer, Session, Segment>;
    using Fx = Effect<Action, CancelID>;

    Clock clock;
    // Released by the test: stands for a reply that arrives whatever its effect was told.
    std::shared_ptr<SleepWaiter> gate;

    static CancelID idOf(int id) {
        switch (id) {
        case 0: return Timer{};
        case 1: return Session{};
        default: return Segment{id};
        }
    }

    Fx noteAfter(std::chrono::milliseconds wait, QString word) const {
        return Fx::run([clock = clock, wait, word](Send<Action> send, std::stop_token stop) -> QCoro::Task<> {
            auto slept = clock.sleep(wait, stop);
            if (!co_await std::move(slept)) co_return;
            send(Note{word});
        });
    }

    Fx reduce(State& state, const Action& action) const {
        if (std::holds_alternative<Increment>(action)) {
            ++state.count;
            return {};
        }
        if (const auto* set = std::get_if<SetText>(&action)) {
            state.text = set->text;
            return {};
        }
        if (const auto* note = std::get_if<Note>(&action)) {
            state.log.append(note->word);
            return {};
        }
        if (std::holds_alternative<StartTimer>(action)) return noteAfter(1s, QStringLiteral("timer")).cancellable(Timer{});
        if (std::holds_alternative<StartUnderTwoIDs>(action))
            return noteAfter(1s, QStringLiteral("both")).cancellable(Timer{}).cancellable(Session{}, false);
        if (std::holds_alternative<StartGated>(action)) {
            return Fx::run([gate = gate](Send<Action> send, std::stop_token) -> QCoro::Task<> {
                       auto waiting = gate->wait();
                       co_await waiting;
                       send(Note{QStringLiteral("late")});
                   })
                .cancellable(Timer{});
        }
        if (std::holds_alternative<NoteAtOnce>(action)) {
            // Sends and ends within its start, before its action is delivered.
            return Fx::run([](Send<Action> send, std::stop_token) -> QCoro::Task<> {
                       send(Note{QStringLiteral("at once")});
                       co_return;
                   })
                .cancellable(Timer{});
        }
        if (std::holds_alternative<StartChain>(action)) {
            return Fx::concatenate({noteAfter(1s, QStringLiteral("first")),
                                    noteAfter(1s, QStringLiteral("second")).cancellable(Segment{2}),
                                    Fx::send(Note{QStringLiteral("third")})})
                .cancellable(Session{});
        }
        if (std::holds_alternative<NoteTwice>(action)) {
            state.log.append(QStringLiteral("twice"));
            return Fx::merge({Fx::send(Note{QStringLiteral("a")}), Fx::send(Note{QStringLiteral("b")})});
        }
        if (const auto* stop = std::get_if<Stop>(&action)) return Fx::cancel(idOf(stop->id));
        if (std::holds_alternative<Restart>(action))
            return Fx::concatenate({Fx::cancel(Segment{2}), noteAfter(1s, QStringLiteral("restarted")).cancellable(Segment{2})});
        return {};
    }
};

class StoreTest : public ::testing::Test {
protected:
    TestClock testClock;
    std::vector<std::string> failures;

    Toy toy() {
        Toy feature{testClock.clock(), std::make_shared<SleepWaiter>()};
        return feature;
    }
    TestStore<Toy>::Reporter reporter() {
        return [this](const std::string& message) { failures.push_back(message); };
    }
    static QStringList log(std::initializer_list<const char*> words) {
        QStringList list;
        for (const char* word : words) list.append(QString::fromUtf8(word));
        return list;
    }
};

TEST_F(StoreTest, StartingUnderAnIDInFlightCancelsTheOlderWork) {
    {
        TestStore<Toy> store(toy(), {}, reporter());
        store.send(Toy::StartTimer{});
        testClock.advance(500ms);
        store.send(Toy::StartTimer{});
        testClock.advance(600ms);
        store.settle();
        EXPECT_EQ(store.pendingReceivedCount(), 0u) << "the first timer was cancelled";
        testClock.advance(400ms);
        store.receive(Toy::Note{QStringLiteral("timer")}, [](auto& s) { s.log = log({"timer"}); });
    }
    EXPECT_TRUE(failures.empty()) << failures.front();
}

TEST_F(StoreTest, WorkUnderTwoIDsStopsWhenEitherIsCancelled) {
    for (int which : {0, 1}) {
        failures.clear();
        {
            TestStore<Toy> store(toy(), {}, reporter());
            store.send(Toy::StartUnderTwoIDs{});
            EXPECT_EQ(store.runningEffectCount(), 1);
            store.send(Toy::Stop{which});
            EXPECT_EQ(store.runningEffectCount(), 0);
            testClock.advance(2s);
            store.settle();
            EXPECT_EQ(testClock.pendingSleeps(), 0) << "the sleep was stopped, not left waiting";
        }
        EXPECT_TRUE(failures.empty()) << "cancelled by id " << which << ": " << failures.front();
    }
}

TEST_F(StoreTest, AResultOfCancelledWorkIsDroppedEvenWhenItsCoroutineFinished) {
    Toy feature = toy();
    auto gate = feature.gate;
    {
        TestStore<Toy> store(std::move(feature), {}, reporter());
        store.send(Toy::StartGated{});
        store.send(Toy::Stop{0});
        gate->finish(true);  // the reply arrives anyway and the coroutine sends
        store.settle();
        EXPECT_EQ(store.pendingReceivedCount(), 0u);
    }
    EXPECT_TRUE(failures.empty()) << failures.front();
}

TEST_F(StoreTest, AnActionOfWorkThatEndedIsDroppedWhenItsIDIsCancelledBeforeItArrives) {
    {
        TestStore<Toy> store(toy(), {}, reporter());
        store.send(Toy::NoteAtOnce{});
        store.send(Toy::Stop{0});
        store.settle();
        EXPECT_EQ(store.pendingReceivedCount(), 0u);
    }
    EXPECT_TRUE(failures.empty()) << failures.front();
    failures.clear();
    // Uncancelled, it arrives.
    {
        TestStore<Toy> store(toy(), {}, reporter());
        store.send(Toy::NoteAtOnce{});
        store.receive(Toy::Note{QStringLiteral("at once")}, [](Toy::State& s) { s.log = {QStringLiteral("at once")}; });
    }
    EXPECT_TRUE(failures.empty()) << failures.front();
}

TEST_F(StoreTest, ConcatenationStopsAtTheCancelledSegmentOrWhole) {
    // Uncancelled: all three segments, one after another.
    {
        TestStore<Toy> store(toy(), {}, reporter());
        store.send(Toy::StartChain{});
        testClock.advance(1s);
        store.receive(Toy::Note{QStringLiteral("first")}, [](auto& s) { s.log = log({"first"}); });
        testClock.advance(1s);
        store.receive(Toy::Note{QStringLiteral("second")}, [](auto& s) { s.log = log({"first", "second"}); });
        store.receive(Toy::Note{QStringLiteral("third")}, [](auto& s) { s.log = log({"first", "second", "third"}); });
    }
    EXPECT_TRUE(failures.empty()) << failures.front();
    {
        TestStore<Toy> store(toy(), {}, reporter());
        store.send(Toy::StartChain{});
        store.send(Toy::Stop{2});  // the second segment's own id, before its turn
        testClock.advance(1s);
        store.receive(Toy::Note{QStringLiteral("first")}, [](auto& s) { s.log = log({"first"}); });
        store.receive(Toy::Note{QStringLiteral("third")}, [](auto& s) { s.log = log({"first", "third"}); });
        testClock.advance(1s);
    }
    EXPECT_TRUE(failures.empty()) << failures.front();
    {
        TestStore<Toy> store(toy(), {}, reporter());
        store.send(Toy::StartChain{});
        testClock.advance(1s);
        store.receive(Toy::Note{QStringLiteral("first")}, [](auto& s) { s.log = log({"first"}); });
        store.send(Toy::Stop{1});  // between the first and second segment's end
        testClock.advance(2s);
        store.settle();
        EXPECT_EQ(store.runningEffectCount(), 0);
    }
    EXPECT_TRUE(failures.empty()) << failures.front();
}

TEST_F(StoreTest, AConcatenationsOwnFirstCancelLeavesItsLaterSegmentsAlone) {
    {
        TestStore<Toy> store(toy(), {}, reporter());
        store.send(Toy::Restart{});
        EXPECT_EQ(store.runningEffectCount(), 1);
        testClock.advance(1s);
        store.receive(Toy::Note{QStringLiteral("restarted")}, [](auto& s) { s.log = log({"restarted"}); });
    }
    EXPECT_TRUE(failures.empty()) << failures.front();
}

TEST_F(StoreTest, SendsDuringAStepAreHandledAfterItInOrder) {
    Store<Toy> store(toy());
    std::vector<int> signalled;
    QObject::connect(&store, &StoreBase::fieldChanged, [&](int index) {
        signalled.push_back(index);
        // An observer that sends while the step is still being signalled waits its turn.
        if (index == fieldIndex(&Toy::State::log) && store.state().log.size() == 1)
            store.send(Toy::Note{QStringLiteral("observer")});
    });
    store.send(Toy::NoteTwice{});
    EXPECT_EQ(store.state().log, log({"twice", "observer", "a", "b"}));
    EXPECT_EQ(signalled, std::vector<int>(4, fieldIndex(&Toy::State::log)));
}

TEST_F(StoreTest, OnlyFieldsThatReallyChangedAreSignalled) {
    Store<Toy> store(toy());
    std::vector<int> signalled;
    QObject::connect(&store, &StoreBase::fieldChanged, [&](int index) { signalled.push_back(index); });
    store.send(Toy::SetText{QStringLiteral("a")});
    store.send(Toy::SetText{QStringLiteral("a")});
    store.send(Toy::Increment{});
    EXPECT_EQ(signalled, (std::vector<int>{fieldIndex(&Toy::State::text), fieldIndex(&Toy::State::count)}));
}

TEST_F(StoreTest, AnObserverThatThrowsLeavesTheStoreTakingActions) {
    Store<Toy> store(toy());
    bool thrown = false;
    QObject::connect(&store, &StoreBase::fieldChanged, [&](int index) {
        if (index == fieldIndex(&Toy::State::text) && !thrown) {
            thrown = true;
            throw std::runtime_error("observer");
        }
    });
    EXPECT_THROW(store.send(Toy::SetText{QStringLiteral("a")}), std::runtime_error);
    store.send(Toy::Increment{});
    store.send(Toy::NoteTwice{});
    EXPECT_EQ(store.state().count, 1);
    EXPECT_EQ(store.state().log, log({"twice", "a", "b"}));
}

TEST_F(StoreTest, TheTestStoreFailsOnWhatATestDidNotAssert) {
    {
        TestStore<Toy> store(toy(), {}, reporter());
        store.send(Toy::Increment{});  // the change is not stated
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("count"), std::string::npos) << failures[0];
    failures.clear();
    {
        TestStore<Toy> store(toy(), {}, reporter());
        store.send(Toy::NoteTwice{}, [](auto& s) { s.log = log({"twice"}); });
    }
    ASSERT_EQ(failures.size(), 1u) << "two received actions were left unasserted";
    EXPECT_NE(failures[0].find("not asserted"), std::string::npos) << failures[0];
    failures.clear();
    {
        TestStore<Toy> store(toy(), {}, reporter());
        store.send(Toy::StartTimer{});
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("still running"), std::string::npos) << failures[0];
}

// Between steps a store keeps the state as last signalled and brings it up to date field by field:
// whatever the change, the kept copy must end equal to the state and report a change exactly when
// the two differed, or a later step would signal a stale difference or miss a real one.
TEST(StoreCatchUpTest, TheKeptCopyEndsEqualAndReportsExactlyWhetherItDiffered) {
    using Rows = std::vector<QString>;
    const Rows rows{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const std::vector<std::pair<const char*, Rows>> rowCases = {
        {"the same rows", rows},
        {"one row changed", {QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("c")}},
        {"the first and last rows changed", {QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("C")}},
        {"a row added first", {QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"a row added last", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("x")}},
        {"a row added and another changed", {QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("c")}},
        {"a row removed", {QStringLiteral("a"), QStringLiteral("c")}},
        {"two rows removed", {QStringLiteral("b")}},
        {"the rows reversed", {QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}},
        {"a row repeated", {QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"emptied", {}},
    };
    for (const auto& [name, now] : rowCases) {
        Rows seen = rows;
        EXPECT_EQ(catchUp(seen, now), rows != now) << name;
        EXPECT_EQ(seen, now) << name;
        // And back again, from the other side.
        Rows back = now;
        EXPECT_EQ(catchUp(back, rows), rows != now) << name;
        EXPECT_EQ(back, rows) << name;
    }

    using Map = std::unordered_map<QString, int>;
    const Map map{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 3}};
    Map reordered;
    reordered.rehash(97);
    for (const char* key : {"c", "a", "b"}) reordered.emplace(QString::fromLatin1(key), map.at(QString::fromLatin1(key)));
    const std::vector<std::pair<const char*, Map>> mapCases = {
        {"the same entries", map},
        {"the same entries in another order", reordered},
        {"a value changed", {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 20}, {QStringLiteral("c"), 3}}},
        {"an entry added", {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 3}, {QStringLiteral("d"), 4}}},
        {"an entry removed", {{QStringLiteral("a"), 1}, {QStringLiteral("c"), 3}}},
        {"one key exchanged for another", {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("z"), 3}}},
        {"emptied", {}},
    };
    for (const auto& [name, now] : mapCases) {
        Map seen = map;
        EXPECT_EQ(catchUp(seen, now), map != now) << name;
        EXPECT_EQ(seen, now) << name;
    }
}

TEST(StoreClockTest, ALiveSleepEndsFalseWhenStopped) {
    std::stop_source stop;
    bool done = false;
    bool elapsed = true;
    auto run = [&]() -> QCoro::Task<> {
        auto slept = Clock::live().sleep(60s, stop.get_token());
        elapsed = co_await std::move(slept);
        done = true;
    };
    auto task = run();
    stop.request_stop();
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return done; }, 5s));
    EXPECT_FALSE(elapsed);
}

} // namespace
} // namespace sorvel::store
