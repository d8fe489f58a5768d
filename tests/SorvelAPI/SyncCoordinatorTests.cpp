// The sync coordinator over a double of its own seam, the change feed, with the in-memory cursor
// store and a sleep that records its waits.
#include "APITestSupport.h"
#include "SorvelAPI/SSEStream.h"
#include "SorvelAPI/SSEStreamState.h"
#include "SorvelAPI/SyncCoordinator.h"
#include "SorvelAPI/SyncCoordinatorBackend.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sorvel::api {
namespace {

using namespace std::chrono_literals;

// The entity id is derived from the cursor, so change("4") is about "s-4" and two changes with the
// same cursor are equal in the fields set here.
SyncChange change(const QString& cursor) {
    SyncChange made;
    made.cursor = cursor;
    made.type = QStringLiteral("share.created");
    made.entityType = QStringLiteral("share");
    made.entityID = QStringLiteral("s-") + cursor;
    return made;
}

// The wire form of what change() builds, for pushing through a stream. The empty payload has to be
// there, since a change without that key does not decode.
QString eventData(const QString& cursor) {
    return QString::fromStdString(nlohmann::json{{"cursor", cursor.toStdString()},
                                                 {"type", "share.created"},
                                                 {"entity_type", "share"},
                                                 {"entity_id", ("s-" + cursor).toStdString()},
                                                 {"payload", nlohmann::json::object()}}
                                      .dump());
}

// Pages and streams by script; each backfill asks the script for its answer.
class ScriptedBackend final : public SyncBackendAPI {
public:
    // Has to be set before a coordinator is started, because calling an empty std::function
    // throws. A test that only calls accept() can leave it unset.
    std::function<QCoro::Task<SyncPage>(std::optional<QString>)> page;
    // The changes each opened stream delivers before it ends.
    std::function<QStringList(std::optional<QString>)> streamed = [](auto) { return QStringList(); };
    // The overrides are const, so what they record has to be mutable.
    mutable QList<std::optional<QString>> backfills;
    mutable QList<std::optional<QString>> streams;
    // Streams stay open after what they deliver; the last one's state.
    bool keepOpen = false;
    // Shared with the stream handed out. Tests take this reference away and then watch the use
    // count to see when the coordinator has let its stream go.
    mutable std::shared_ptr<SSEStreamState> lastStream;

    // Notes the cursor before waiting for the answer, so a test can see that a request is under
    // way while the script still holds its page back.
    QCoro::Task<SyncPage> backfill(std::optional<QString> cursor, int) const override {
        backfills.append(cursor);
        auto answering = page(cursor);
        co_return co_await answering;
    }
    // The events are queued before the stream object exists, and the end comes after them, so a
    // reader gets the scripted changes first and then a normal end. With keepOpen the end is left
    // out and the reader goes on waiting.
    SyncChangeStream subscribe(const std::optional<QString>& cursor) const override {
        streams.append(cursor);
        auto state = std::make_shared<SSEStreamState>();
        for (const QString& next : streamed(cursor))
            state->push(SSEEvent{std::nullopt, std::nullopt, eventData(next), std::nullopt});
        if (!keepOpen) state->end(std::nullopt);
        lastStream = state;
        return SyncChangeStream(std::make_unique<SSEStream>(state), &APIJSONCoding::makeDecoder);
    }
};

// The list is taken by value, so it lives in the coroutine's own frame and cannot dangle if the
// task is awaited later. The page's own cursor is left at its default, so the cursors asked for in
// the paging test come from the changes.
QCoro::Task<SyncPage> pageOf(QStringList cursors, bool more) {
    SyncPage page;
    page.hasMore = more;
    for (const QString& cursor : cursors)
        page.changes.push_back(change(cursor));
    co_return page;
}

// The sleep callback captures this, so a fixture must stay where it is while its coordinator
// lives. The coordinator is declared after the backend, the store and the waits, and is therefore
// destroyed before them.
struct Fixture {
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    SyncCursorStore store = SyncCursorStore::inMemory();
    QList<std::chrono::milliseconds> waits;
    std::unique_ptr<SyncCoordinator> coordinator;
    // Stops the coordinator at the wait of this number, from 1.
    int stopAtWait = 1;

    SyncCoordinator::Options options() {
        SyncCoordinator::Options made;
        made.backend = backend;
        made.cursorStore = store;
        // Matches the two changes that the full pages of the paging test bring.
        made.backfillLimit = 2;
        // Returns at once instead of waiting, so a test runs through minutes of back-off without
        // delay. The stop is what ends the coordinator's otherwise endless loop: the wait is
        // recorded first, so with stopAtWait at 6 exactly the sixth wait is still in the list.
        made.sleep = [this](std::chrono::milliseconds wait) -> QCoro::Task<> {
            waits.append(wait);
            if (waits.size() >= stopAtWait) coordinator->stop();
            co_return;
        };
        return made;
    }
};

const SyncSession session{QStringLiteral("dev"), QStringLiteral("u1")};

// Two cursors that both read as integers are compared by value, and the new one must be greater:
// "9" then "10" passes although it sorts lower as text, and "007" then "7" is refused as equal. If
// one side is no integer, such as "abc", "x1" or " 7" with its space, the order cannot be told and
// the change is let through. The same holds with no current cursor or an empty one.
TEST(SyncCoordinator, TheOrderTest) {
    const struct {
        std::optional<QString> current;
        const char* incoming;
        bool inOrder;
    } cases[] = {
        {std::nullopt, "1", true},
        {QString(), "1", true},
        {QStringLiteral("10"), "9", false},
        {QStringLiteral("10"), "11", true},
        {QStringLiteral("9"), "10", true},
        {QStringLiteral("10"), "10", false},
        {QStringLiteral("+7"), "8", true},
        {QStringLiteral("007"), "7", false},
        {QStringLiteral("8"), "+7", false},
        {QStringLiteral("8"), " 7", true},
        {QStringLiteral("8"), "99999999999999999999", true},
        {QStringLiteral("-3"), "-2", true},
        {QStringLiteral("abc"), "5", true},
        {QStringLiteral("5"), "x1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncCoordinator::inOrder(c.current, QString::fromUtf8(c.incoming)), c.inOrder)
            << c.current.value_or("-").toStdString() << " then " << c.incoming;
}

// Offers c0 to c512, 513 cursors, to a window of 512, so c0 alone has been pushed out. Offering c1
// again changes nothing, while c0 is taken as new and becomes the current cursor.
TEST(SyncCoordinator, TheSeenWindowHolds512Cursors) {
    Fixture f;
    f.coordinator = std::make_unique<SyncCoordinator>(f.options());
    auto subscription = f.coordinator->subscribe();
    // Non-numeric cursors, so only the window decides.
    for (int i = 0; i < 513; ++i)
        f.coordinator->accept(change(QStringLiteral("c%1").arg(i)));
    // Nothing has been read from this subscription, so 513 changes met a buffer of 256 and the
    // older ones gave way.
    EXPECT_EQ(subscription->waiting(), 256u) << "a slow subscriber keeps the newest";
    f.coordinator->accept(change(QStringLiteral("c1")));
    EXPECT_EQ(f.coordinator->currentCursor(), "c512") << "the 512 newest are still refused";
    f.coordinator->accept(change(QStringLiteral("c0")));
    EXPECT_EQ(f.coordinator->currentCursor(), "c0") << "the first has left the window";
    // A late subscriber first gets the newest of the replay.
    auto late = f.coordinator->subscribe();
    EXPECT_EQ(late->waiting(), 256u);
    // The changes accepted last are c258 to c512, which are 255, and then c0 for the second time.
    // Together they fill the buffer of 256, so c258 is the oldest one left.
    EXPECT_EQ(test::await(late->next())->cursor, "c258");
}

TEST(SyncCoordinator, BackOffGrowsByThreeSecondsUpToFifteen) {
    Fixture f;
    f.stopAtWait = 6;
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // error is then kept in the task and raised where the page is awaited, like a failed request.
    f.backend->page = [](std::optional<QString>) -> QCoro::Task<SyncPage> {
        throw APIError::transport(QStringLiteral("нет сети"));
        co_return {};
    };
    f.coordinator = std::make_unique<SyncCoordinator>(f.options());
    f.coordinator->start(session);
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return f.waits.size() == 6; }));
    // Each failure in a row adds 3 s to the wait: the fifth reaches 15 s, and the sixth stays
    // there instead of going to 18 s.
    EXPECT_EQ(f.waits, (QList<std::chrono::milliseconds>{3s, 6s, 9s, 12s, 15s, 15s}));
    EXPECT_EQ(f.backend->backfills.size(), 6);
}

// Start at the stored 3. The first page brings 4 and 5, so the next request asks after 5; there 5
// is a repeat and only 6 is new. The page after 6 brings nothing new, which ends the phase
// although it promises more; otherwise the same page would be asked for again and again. The
// stream then opens at 6, where 6 is a repeat and 2 lies behind 7, leaving 7 and 8.
TEST(SyncCoordinator, BackfillsInPagesThenStreamsEachChangeOnceAndStoresItsCursor) {
    Fixture f;
    f.store.store(session, QStringLiteral("3"));
    f.backend->page = [](std::optional<QString> cursor) -> QCoro::Task<SyncPage> {
        if (cursor == "3") return pageOf({"4", "5"}, true);
        if (cursor == "5") return pageOf({"5", "6"}, true);
        return pageOf({"6"}, true);  // Promises more but brings nothing new: the phase ends.
    };
    f.backend->streamed = [](std::optional<QString>) { return QStringList{"6", "7", "2", "8"}; };
    f.coordinator = std::make_unique<SyncCoordinator>(f.options());
    auto subscription = f.coordinator->subscribe();
    f.coordinator->start(session);
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return !f.waits.isEmpty(); }));
    EXPECT_EQ(f.backend->backfills, (QList<std::optional<QString>>{QStringLiteral("3"), QStringLiteral("5"),
                                                                    QStringLiteral("6")}));
    EXPECT_EQ(f.backend->streams, (QList<std::optional<QString>>{QStringLiteral("6")}));
    QStringList got;
    // Takes just what is already buffered, without expecting the subscription to end.
    while (subscription->waiting() > 0)
        got.append(test::await(subscription->next())->cursor);
    EXPECT_EQ(got, (QStringList{"4", "5", "6", "7", "8"}));
    // The coordinator was given a copy of this store, and the cursor it wrote is visible here, so
    // copies of an in-memory store share their contents.
    EXPECT_EQ(f.store.load(session), "8");
    EXPECT_EQ(f.waits, (QList<std::chrono::milliseconds>{3s})) << "a normal end waits 3 s";
    EXPECT_EQ(f.coordinator->backfillCycleCount(), 1);
    EXPECT_EQ(f.coordinator->openedStreamCount(), 1);
}

TEST(SyncCoordinator, AStoppedTaskAppliesNothingThatArrivesLate) {
    Fixture f;
    async::Event release;
    bool answered = false;
    // The captures are references to locals that are destroyed before the fixture, so the
    // coroutine must be past them when the test returns. The wait for answered below sees to that.
    f.backend->page = [&](std::optional<QString>) -> QCoro::Task<SyncPage> {
        co_await release;
        answered = true;
        auto page = pageOf({"1", "2"}, false);
        co_return co_await page;
    };
    f.coordinator = std::make_unique<SyncCoordinator>(f.options());
    auto subscription = f.coordinator->subscribe();
    f.coordinator->start(session);
    // The stop must come while a request is open. Stopping earlier would leave no late answer to
    // test.
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return f.backend->backfills.size() == 1; }));
    f.coordinator->stop();
    release.set();
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return answered; }));
    // The page reaches the coordinator's task in the same turn as the answer.
    QCoreApplication::processEvents();
    EXPECT_EQ(subscription->waiting(), 0u);
    EXPECT_FALSE(f.store.load(session));
    EXPECT_FALSE(f.coordinator->currentCursor());
    EXPECT_TRUE(f.backend->streams.isEmpty());
}

// Covers a stream that is open but silent. Stopping has to drop it directly, since no further
// event will arrive to wake the reading task.
TEST(SyncCoordinator, StoppingLetsTheOpenStreamGoAtOnce) {
    Fixture f;
    f.backend->page = [](std::optional<QString>) { return pageOf({}, false); };
    f.backend->streamed = [](std::optional<QString>) { return QStringList{"1"}; };
    f.backend->keepOpen = true;
    f.coordinator = std::make_unique<SyncCoordinator>(f.options());
    f.coordinator->start(session);
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return f.coordinator->currentCursor() == "1"; }));
    // Moves the backend's reference into the test, so the test and the running task are the
    // remaining holders. When the count falls to 1, the task has released its stream.
    const auto stream = std::exchange(f.backend->lastStream, nullptr);
    EXPECT_FALSE(stream->dropped) << "the stream is read while running";

    f.coordinator->stop();
    // Checked with no turn of the event loop in between, so the drop has to happen inside stop()
    // itself.
    EXPECT_TRUE(stream->dropped) << "no event has to come first";
    // The task wakes from the event loop and ends: no wait, no new backfill.
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return stream.use_count() == 1; }));
    // With stopAtWait at 1, a wait would have been recorded here if the stop had been handled like
    // a lost connection.
    EXPECT_TRUE(f.waits.isEmpty());
    EXPECT_EQ(f.backend->backfills.size(), 1);

    // The same holds for a coordinator that goes away while streaming.
    f.coordinator->start(session);
    // Waits for the second stream to be opened and not for the cursor, which is still "1" from the
    // first run and would satisfy that condition at once.
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return f.backend->streams.size() == 2; }));
    const auto second = std::exchange(f.backend->lastStream, nullptr);
    f.coordinator.reset();
    EXPECT_TRUE(second->dropped);
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return second.use_count() == 1; }));
}

TEST(SyncCoordinatorBackend, BackfillAsksNothingAndTheStreamFollowsTheCoordinator) {
    Fixture f;
    f.backend->page = [](std::optional<QString>) { return pageOf({}, false); };
    f.coordinator = std::make_unique<SyncCoordinator>(f.options());
    const SyncCoordinatorBackend wrapper(f.coordinator.get());

    const struct {
        std::optional<QString> cursor;
        // The empty page hands the asked cursor back, and no cursor comes back as an empty text.
        const char* expected;
    } pages[] = {{std::nullopt, ""}, {QStringLiteral("42"), "42"}};
    for (const auto& c : pages) {
        const SyncPage page = test::await(wrapper.backfill(c.cursor, 50));
        EXPECT_EQ(page.cursor, QString::fromUtf8(c.expected));
        EXPECT_TRUE(page.changes.empty());
        EXPECT_FALSE(page.hasMore);
    }
    EXPECT_TRUE(f.backend->backfills.isEmpty()) << "no request";

    // Without a session provider start() does nothing; the stream still gets what is accepted,
    // the replay first, and past the subscriber buffer.
    for (int i = 1; i <= 300; ++i)
        f.coordinator->accept(change(QString::number(i)));
    // The cursor passed here has no effect: reading still begins at change 1, from the replay.
    SyncChangeStream stream = wrapper.subscribe(QStringLiteral("ignored"));
    EXPECT_EQ(f.coordinator->subscriberCount(), 1);
    // Nothing is read during this loop, so 300 replayed and 300 new changes pile up. A plain
    // subscription would have kept only 256 of those 600.
    for (int i = 301; i <= 600; ++i)
        f.coordinator->accept(change(QString::number(i)));
    EXPECT_EQ(test::await(stream.next())->cursor, "1");
    // Reads 2 to 599; with the checks before and after, the 600 changes are read one by one and a
    // single loss would shift the last cursor.
    for (int i = 2; i < 600; ++i)
        test::await(stream.next());
    EXPECT_EQ(test::await(stream.next())->cursor, "600") << "nothing dropped";

    // Closing ends the stream and unsubscribes; so does the coordinator going.
    stream.close();
    EXPECT_FALSE(test::await(stream.next()));
    f.coordinator->accept(change(QStringLiteral("601")));
    EXPECT_EQ(f.coordinator->subscriberCount(), 0);
    // By now 601 changes have been accepted, and the replay keeps the newest 512 of them, from 90
    // to 601. They are still delivered after the coordinator is gone, and only then does the
    // stream end.
    SyncChangeStream other = wrapper.subscribe(std::nullopt);
    f.coordinator.reset();
    int left = 0;
    while (test::await(other.next()))
        ++left;
    EXPECT_EQ(left, 512) << "the replay, then the end";
    // The wrapper outlives its coordinator here and must notice that, giving a stream that is
    // already over.
    EXPECT_FALSE(test::await(wrapper.subscribe(std::nullopt).next())) << "no coordinator: ends at once";
}

} // namespace
} // namespace sorvel::api
