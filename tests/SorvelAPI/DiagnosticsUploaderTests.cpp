/*
 * Checks how queued diagnostics events are sent in batches and what each kind of answer does to
 * the queue. The tests fill a queue backed by a file, run one flush against a loopback server,
 * then look at the result, the received requests, the remaining count and the events the uploader
 * recorded about itself. Confirmed and refused batches leave the queue, while busy, failing or
 * unreadable answers keep them for a later run. Uploaders made within one test share queue,
 * consent and recorder, so a second one continues where the first stopped.
 */
#include "APITestSupport.h"
#include "SorvelAPI/DiagnosticsUploader.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace sorvel::api {
namespace {

using namespace std::chrono_literals;
using diagnostics::DiagnosticsPendingEvent;
using diagnostics::DiagnosticsUploadConsent;
using diagnostics::DiagnosticsUploadQueue;
using sorvel::test::HttpRequest;
using sorvel::test::HttpResponse;
using sorvel::test::LoopbackHttpServer;
using test::await;

// A fixed UTC time, so the timestamp in the body can be computed exactly.
const QDateTime stamp(QDate(2026, 12, 16), QTime(12, 0, 7), Qt::UTC);

// The reply that confirms a batch. The uploader compares this number with the size of the batch,
// so tests pass a smaller one for a partial confirmation.
HttpResponse accepting(qint64 count) {
    return HttpResponse::json(QByteArray::fromStdString(nlohmann::json{{"accepted", count}}.dump()));
}

nlohmann::json bodyOf(const HttpRequest& request) {
    return nlohmann::json::parse(request.body.toStdString());
}

std::vector<std::string> keysOf(const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    // Sorted so that expected key lists can be written alphabetically, whatever order the object
    // yields.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The serial number shifts the time by that many seconds and is stored as text in the metadata, so
// a test can tell from a received body which event it holds. Category and message can be replaced
// to make an event the uploader must drop.
DiagnosticsPendingEvent pending(int serial, QString category = QStringLiteral("recording.stop.failed"),
                                QString message = QStringLiteral("Recording did not stop.")) {
    return {stamp.addSecs(serial),
            QStringLiteral("warning"),
            std::move(category),
            std::move(message),
            {{QStringLiteral("serial"), QString::number(serial)}}};
}

class DiagnosticsUploaderTest : public sorvel::test::HomeTest {
protected:
    // Without an argument the uploader sends through the fixture's client; with one, the given
    // function takes the client's place. Each call returns a new uploader over the same queue, so
    // state held by the object itself starts afresh.
    DiagnosticsUploader make(DiagnosticsUploader::Send send = {}) {
        if (!send)
            return {queue, consent, QStringLiteral("linux"), QStringLiteral("0.1.0 dev"), recorded.client(),
                    client};
        return {
            queue,          consent, QStringLiteral("linux"), QStringLiteral("0.1.0 dev"), recorded.client(),
            std::move(send)};
    }

    // from sets the first serial: fill(2, 5) adds the events 5 and 6, continuing after fill(5).
    // All go in with one call to the queue.
    void fill(int count, int from = 0) {
        QList<DiagnosticsPendingEvent> events;
        for (int i = from; i < from + count; ++i)
            events.append(pending(i));
        queue->enqueueBatch(events);
    }

    // A server that confirms every batch it is sent.
    void acceptEverything() {
        // Confirms as many events as the request holds, so one handler fits batches of any size
        // and several runs.
        server.setHandler(
            [](const HttpRequest& request) { return accepting(qint64(bodyOf(request)["events"].size())); });
    }

    // The client writes into the same recorder as the uploader. Leaving out the request category
    // keeps the counts and indexes in the tests to the uploader's other events.
    QList<test::RecordedEvent> uploaderEvents() const {
        QList<test::RecordedEvent> own;
        for (const auto& event : recorded.events())
            if (!event.category.startsWith(QLatin1String("diagnostics.upload.request."))) own.append(event);
        return own;
    }

    LoopbackHttpServer server;
    test::RecordingDiagnostics recorded;
    // The file lies in the test's own home, and the base class sets up home before this member is
    // initialized.
    std::shared_ptr<DiagnosticsUploadQueue> queue =
        std::make_shared<DiagnosticsUploadQueue>(home.path() + QStringLiteral("/Logs/proto.upload.json"));
    std::shared_ptr<DiagnosticsUploadConsent> consent = std::make_shared<DiagnosticsUploadConsent>();
    // Must stay below server and recorded: members are initialized in the order of their
    // declaration, and this one uses both.
    APIClient client{APIEnvironment{server.url(QStringLiteral("/v4/api"))},
                     std::make_shared<NetworkAPITransport>(),
                     std::make_shared<InMemoryAccessTokenStore>(QStringLiteral("token-1")),
                     nullptr,
                     {},
                     recorded.client()};
};

TEST_F(DiagnosticsUploaderTest, SendsEveryBatchTheServerConfirmsWithTheExactBody) {
    // More than two full batches: 450 events go out as 200, 200 and 50 within a single flush.
    fill(450);
    acceptEverything();
    const DiagnosticsUploader uploader = make();
    const DiagnosticsFlushResult result = await(uploader.flushDetailed());
    EXPECT_EQ(result.sent, 450);
    EXPECT_EQ(result.droppedUnsafeCount, 0);
    EXPECT_EQ(queue->count(), 0);
    EXPECT_FALSE(uploader.isFlushing());
    const auto requests = server.requests();
    // Stops here if a batch is missing, since requests[0] is read below.
    ASSERT_EQ(requests.size(), 3);
    std::vector<std::size_t> sizes;
    for (const HttpRequest& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path(), "/v4/api/diagnostics/events");
        EXPECT_EQ(request.header("Authorization"), "Bearer token-1");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        sizes.push_back(bodyOf(request)["events"].size());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{200, 200, 50}));

    const nlohmann::json body = bodyOf(requests[0]);
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"app_version", "events", "platform"}));
    EXPECT_EQ(body["platform"], "linux");
    EXPECT_EQ(body["app_version"], "0.1.0 dev");
    const nlohmann::json& first = body["events"][0];
    EXPECT_EQ(keysOf(first),
              (std::vector<std::string>{"category", "level", "message", "metadata", "timestamp"}));
    ASSERT_TRUE(first["timestamp"].is_number());
    // The first event has serial 0, so its time is stamp itself. It is sent as a number, the Unix
    // seconds less a constant offset, and not as text.
    EXPECT_DOUBLE_EQ(first["timestamp"].get<double>(), double(stamp.toSecsSinceEpoch() - 978'307'200));
    EXPECT_EQ(first["level"], "warning");
    EXPECT_EQ(first["category"], "recording.stop.failed");
    // The serial remains a string; metadata values are not turned into numbers.
    EXPECT_EQ(first["metadata"], (nlohmann::json{{"serial", "0"}}));
    // A run without trouble records nothing about itself.
    EXPECT_TRUE(uploaderEvents().isEmpty());
}

TEST_F(DiagnosticsUploaderTest, UnsafeEventsAreDroppedAndAPartialConfirmationKeepsTheBatch) {
    // Of five events, one has a file path in its message and one has a bearer text as its
    // category. Both are dropped, which leaves the three with serials 0, 2 and 4.
    queue->enqueueBatch({pending(0),
                         pending(1, QStringLiteral("a.b.failed"), QStringLiteral("/home/anna/secret.m4a")),
                         pending(2), pending(3, QStringLiteral("Bearer abc")), pending(4)});
    // Two of three are confirmed. The answer does not say which two, so nothing counts as sent and
    // all three stay; the dropped events do not come back.
    server.enqueue(accepting(2));
    const DiagnosticsFlushResult result = await(make().flushDetailed());
    EXPECT_EQ(result.sent, 0);
    EXPECT_EQ(result.droppedUnsafeCount, 2);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(bodyOf(server.requests()[0])["events"].size(), 3u);
    EXPECT_EQ(queue->count(), 3) << "the whole batch goes again with the next run";
    const auto events = uploaderEvents();
    ASSERT_EQ(events.size(), 2);
    // The drop is recorded first, as it happens before the request. In the fields checked here the
    // events carry counts, not the dropped content.
    EXPECT_EQ(events[0].category, QStringLiteral("diagnostics.upload.unsafe_dropped"));
    EXPECT_EQ(events[0].metadata.value(QStringLiteral("dropped_count")), QStringLiteral("2"));
    EXPECT_EQ(events[1].category, QStringLiteral("diagnostics.upload.partial_ack"));
    EXPECT_EQ(events[1].metadata.value(QStringLiteral("accepted_count")), QStringLiteral("2"));
    EXPECT_EQ(events[1].metadata.value(QStringLiteral("batch_count")), QStringLiteral("3"));
}

TEST_F(DiagnosticsUploaderTest, A404StopsEveryLaterRunOfTheObject) {
    fill(5);
    // A 404 is taken to mean that the server has no such endpoint. The events are kept, but this
    // uploader stops trying.
    server.enqueue(HttpResponse::json("{}", 404));
    const DiagnosticsUploader uploader = make();
    EXPECT_EQ(await(uploader.flushDetailed()), DiagnosticsFlushResult::empty());
    EXPECT_TRUE(uploader.endpointMissing());
    fill(2, 5);
    // The server would accept everything from now on, so an unchanged request count proves that
    // the second run did not even ask.
    acceptEverything();
    EXPECT_EQ(await(uploader.flushDetailed()), DiagnosticsFlushResult::empty());
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(queue->count(), 7);
    const auto events = uploaderEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].category, QStringLiteral("diagnostics.upload.endpoint.missing"));
    // Five, the count at the time of the 404; the two events added later are not in it. The event
    // is recorded once, although two runs ended without sending.
    EXPECT_EQ(events[0].metadata.value(QStringLiteral("events_pending")), QStringLiteral("5"));
    // A new uploader, as after a restart, sends again.
    EXPECT_EQ(await(make().flushDetailed()).sent, 7);
}

TEST_F(DiagnosticsUploaderTest, ARefusedBatchIsDroppedAndTheNextOneGoesInTheSameRun) {
    fill(250);
    // 422 refuses the batch's content, and sending it again would bring the same answer. The batch
    // is removed so that it does not block those behind it.
    server.enqueue(HttpResponse::json(R"({"detail":"bad"})", 422));
    server.enqueue(accepting(50));
    const DiagnosticsFlushResult result = await(make().flushDetailed());
    // Only the confirmed 50 count as sent, although the queue lost all 250.
    EXPECT_EQ(result.sent, 50);
    EXPECT_EQ(queue->count(), 0);
    ASSERT_EQ(server.requestCount(), 2);
    // The first 200 events have serials 0 to 199, so the second request must begin with 200.
    EXPECT_EQ(bodyOf(server.requests()[1])["events"][0]["metadata"]["serial"], "200");
    EXPECT_TRUE(uploaderEvents().isEmpty());
}

// Answers that leave the batch for the next run, silently.
TEST_F(DiagnosticsUploaderTest, BusyFailingOrUnreadableAnswersKeepTheBatch) {
    struct Case {
        const char* name;
        std::function<void(LoopbackHttpServer&)> answer;
    };
    // The text "3" names the right number for a batch of three and still does not confirm it,
    // because the count must be a whole JSON number.
    const std::vector<Case> cases{
        {"429", [](LoopbackHttpServer& s) { s.enqueue(HttpResponse::json("{}", 429)); }},
        {"500", [](LoopbackHttpServer& s) { s.enqueue(HttpResponse::json("{}", 500)); }},
        {"time-out", [](LoopbackHttpServer& s) { s.enqueue(HttpResponse::silent()); }},
        {"accepted as text",
         [](LoopbackHttpServer& s) { s.enqueue(HttpResponse::json(R"({"accepted":"3"})")); }},
        {"accepted as fraction",
         [](LoopbackHttpServer& s) { s.enqueue(HttpResponse::json(R"({"accepted":3.5})")); }},
        {"no accepted", [](LoopbackHttpServer& s) { s.enqueue(HttpResponse::json(R"({"ok":true})")); }},
    };
    fill(3);
    // The time-out case waits 0.3 s instead of 30.
    const DiagnosticsUploader uploader = make([this](APIEndpoint<DiagnosticsUploadAccepted> endpoint) {
        endpoint.timeoutInterval = 0.3;
        return client.send(std::move(endpoint));
    });
    // Each run must add exactly one request: no second try within the run. One uploader serves all
    // cases, which also shows that none of these answers stops later runs as a 404 does.
    int requests = 0;
    for (const Case& c : cases) {
        c.answer(server);
        EXPECT_EQ(await(uploader.flushDetailed()), DiagnosticsFlushResult::empty()) << c.name;
        EXPECT_EQ(server.requestCount(), ++requests) << c.name;
        EXPECT_EQ(queue->count(), 3) << c.name;
    }
    EXPECT_TRUE(uploaderEvents().isEmpty());
}

TEST_F(DiagnosticsUploaderTest, WithoutATokenNothingIsSentAndTheEventsStay) {
    fill(3);
    // Its token store is empty and there is no refresh handler, so the client has no token to
    // send. The fixture's own client holds one, hence the separate uploader.
    const APIClient signedOut(APIEnvironment{server.url(QStringLiteral("/v4/api"))},
                              std::make_shared<NetworkAPITransport>(),
                              std::make_shared<InMemoryAccessTokenStore>(), nullptr, {}, recorded.client());
    const DiagnosticsUploader uploader(queue, consent, QStringLiteral("linux"), QStringLiteral("0.1.0"),
                                       recorded.client(), signedOut);
    EXPECT_EQ(await(uploader.flushDetailed()).sent, 0);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(queue->count(), 3);
}

TEST_F(DiagnosticsUploaderTest, WithdrawnConsentEmptiesTheQueueAndSendsNothing) {
    fill(30);
    acceptEverything();
    // Consent is withdrawn after the events were queued. The flush must discard them without a
    // request, even though the server would accept them.
    consent->setEnabled(false);
    EXPECT_EQ(await(make().flushDetailed()), DiagnosticsFlushResult::empty());
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(queue->count(), 0);
    // Emptying the queue leaves its file in place, so a missing file is not the sign of withdrawn
    // consent.
    EXPECT_TRUE(QFile::exists(queue->fileURL()));
}

TEST_F(DiagnosticsUploaderTest, OnlyTheReportEventsOfAConfirmedBatchConfirmTheirNumbers) {
    // The second event has a number but is a journal, and the third is a report without a number.
    // All three are sent, yet only the first yields a confirmed id.
    queue->enqueueBatch({{stamp,
                          QStringLiteral("warning"),
                          QStringLiteral("problem.report"),
                          QStringLiteral("Не пишет"),
                          {{QStringLiteral("report_id"), QStringLiteral("ab12cd34")}}},
                         {stamp,
                          QStringLiteral("info"),
                          QStringLiteral("problem.journal"),
                          QStringLiteral("12:00:00.00 · действие"),
                          {{QStringLiteral("report_id"), QStringLiteral("ffff0000")}}},
                         {stamp,
                          QStringLiteral("warning"),
                          QStringLiteral("problem.report"),
                          QStringLiteral("Без номера"),
                          {}}});
    acceptEverything();
    const DiagnosticsFlushResult result = await(make().flushDetailed());
    EXPECT_EQ(result.sent, 3);
    EXPECT_EQ(result.confirmedReportIDs, QSet<QString>{QStringLiteral("ab12cd34")});
}

TEST_F(DiagnosticsUploaderTest, ASecondFlushDuringARunReturnsAtOnce) {
    fill(3);
    // The delay keeps the first run in flight while the second is started.
    server.enqueue(accepting(3).withDelay(400ms));
    const DiagnosticsUploader uploader = make();
    auto first = uploader.flushDetailed();
    // Holds before anything is awaited, so flushDetailed marks the run as started before it
    // returns.
    ASSERT_TRUE(uploader.isFlushing());
    // The second call neither waits for the first nor shares its result; it yields the empty one.
    // The single request below shows that it sent nothing.
    EXPECT_EQ(await(uploader.flushDetailed()), DiagnosticsFlushResult::empty());
    EXPECT_EQ(await(std::move(first)).sent, 3);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(queue->count(), 0);
}

TEST_F(DiagnosticsUploaderTest, EventsAddedWhileABatchIsInFlightKeepItQueued) {
    fill(3);
    server.enqueue(accepting(3).withDelay(300ms));
    const DiagnosticsUploader uploader = make();
    auto running = uploader.flushDetailed();
    // Waits until the request has reached the server. An event added earlier could end up in the
    // batch itself, and the test would check something else.
    ASSERT_TRUE(server.waitForRequests(1));
    queue->enqueueBatch({pending(9)});
    const DiagnosticsFlushResult result = await(std::move(running));
    EXPECT_EQ(result.sent, 3) << "confirmed, though they stay queued";
    // The confirmed batch is not removed once the queue has changed under it: 3 old events and 1
    // new one remain, and the old ones go out again with a later run.
    EXPECT_EQ(queue->count(), 4);
    const auto events = uploaderEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].category, QStringLiteral("diagnostics.upload.queue.changed"));
}

TEST_F(DiagnosticsUploaderTest, AnUnreadableQueueIsReportedAndNothingIsSent) {
    // The queue has written nothing yet, so its directory may not exist and opening the file would
    // fail.
    QDir().mkpath(QFileInfo(queue->fileURL()).path());
    QFile file(queue->fileURL());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not a list");
    // Closing writes the buffered bytes to disk before the uploader reads the file.
    file.close();
    EXPECT_EQ(await(make().flushDetailed()), DiagnosticsFlushResult::empty());
    // The queue is checked before sending, so a file that cannot be read costs no request and is
    // not mistaken for an empty queue: one event records the failure.
    EXPECT_EQ(server.requestCount(), 0);
    const auto events = uploaderEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].category, QStringLiteral("diagnostics.upload.queue.failed"));
    EXPECT_EQ(events[0].message, QStringLiteral("Diagnostics queue could not be validated before upload."));
}

} // namespace
} // namespace sorvel::api
