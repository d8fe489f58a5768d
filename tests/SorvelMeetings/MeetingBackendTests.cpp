// The meetings family through the real server client against the meetings double on a loopback
// server: what each operation sends and reads, the one refresh after a 401, and ids that could
// address another collection.
#include "../SorvelAPI/APITestSupport.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "SorvelMeetings/APIClientMeetingBackend.h"
#include "SorvelMeetings/MeetingBackendClient.h"
#include "support/LoopbackHttpServer.h"
#include "support/ServerDoubles/MeetingsServerDouble.h"
#include "support/TestHome.h"

namespace sorvel::meetings {
namespace {

using nlohmann::json;
using sorvel::api::test::await;
using sorvel::test::HttpRequest;
using sorvel::test::HttpResponse;

// A test's clients share one server, one token store and one refresher, so request and refresh
// counts add up over all the calls the test makes. The handler captures this and reads rejectAll
// on each request, so flipping the flag takes effect from the next request on.
class MeetingBackendTest : public sorvel::test::HomeTest {
protected:
    MeetingBackendTest() {
        server.setHandler([this](const HttpRequest& request) {
            // Only the exact value "Bearer fresh" passes. A stale token therefore gets a 401 until
            // it is refreshed, while rejectAll keeps refusing even the refreshed one.
            if (rejectAll || request.header("Authorization") != QByteArray("Bearer fresh"))
                return HttpResponse::json(R"({"detail":"Authentication credentials were not provided."})",
                                          401);
            // The client folds "/api/…" into the base's own "api" segment.
            const QByteArray below = "/api" + request.path().mid(QByteArray("/v4/api").size());
            // For example "/v4/api/meetings/draft" loses its first 7 characters and reaches the
            // double as "/api/meetings/draft". A request the double has no answer for becomes a
            // 404, so a wrong path fails the operation instead of passing unnoticed.
            return meetings.answer(request, below).value_or(HttpResponse::empty(404));
        });
    }

    // A new client is built on each call, but with the fixture's own token store and refresher; a
    // test can change the token between two calls and the next client works with it.
    api::APIClient client() const {
        return api::APIClient({server.url(QStringLiteral("/v4/api"))},
                              std::make_shared<api::NetworkAPITransport>(), tokens, refresher, {},
                              diagnostics::DiagnosticsClient::noop());
    }
    APIClientMeetingBackend backend() const { return APIClientMeetingBackend(client()); }
    HttpRequest lastRequest() const { return server.requests().last(); }
    // The time-out the request of this endpoint goes out with.
    double sentTimeout(const api::AnyAPIEndpoint& endpoint) const {
        // The server cannot see a client's time-out, so the request is built here without being
        // sent and the value is read from it.
        return client().requestBuilder().build(endpoint, QStringLiteral("fresh")).timeoutInterval;
    }

    sorvel::test::LoopbackHttpServer server;
    MeetingsServerDouble meetings;
    std::shared_ptr<api::InMemoryAccessTokenStore> tokens =
        std::make_shared<api::InMemoryAccessTokenStore>(QStringLiteral("fresh"));
    // The scripted refresh hands out the one token the server accepts, so a repeat after a refresh
    // succeeds unless rejectAll is set.
    std::shared_ptr<api::test::ScriptedRefreshHandler> refresher =
        std::make_shared<api::test::ScriptedRefreshHandler>([] { return QStringLiteral("fresh"); },
                                                            diagnostics::DiagnosticsClient::noop());
    bool rejectAll = false;
};

struct Sent {
    const char* method;
    // Borrowed pointer that has to stay valid through the expectSent call. Passing constData() of
    // a concatenated temporary works because the temporary lives to the end of the full expression
    // holding the call.
    const char* target;
    // Empty means the request must carry neither a body nor a Content-Type. An empty JSON object
    // is a body and has to be given as one.
    std::optional<json> body;
    double timeout;
};

void expectSent(const HttpRequest& request, const Sent& sent) {
    SCOPED_TRACE(sent.target);
    EXPECT_EQ(request.method, QByteArray(sent.method));
    EXPECT_EQ(request.target, QByteArray(sent.target));
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer fresh"));
    EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(request.header("X-Sorvel-Desktop-App"), QByteArray("1"));
    // Bodies are compared as parsed JSON, so key order and spacing do not matter.
    if (sent.body) {
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        EXPECT_EQ(json::parse(request.body.toStdString()), *sent.body);
    } else {
        EXPECT_FALSE(request.header("Content-Type"));
        EXPECT_TRUE(request.body.isEmpty());
    }
}

// One long scenario in which later steps use the ids returned by earlier ones, so the order of the
// operations matters. lastRequest() has to be read before the next operation is sent.
TEST_F(MeetingBackendTest, EveryOperationSendsItsRequestAndReadsTheAnswer) {
    const MeetingBackendClient client =
        MeetingBackendClient::over(std::make_shared<APIClientMeetingBackend>(backend()));
    MeetingDraftRequest draft{"desktop-abc",
                              QStringLiteral("Планёрка"),
                              QStringLiteral("2026-03-05T10:00:00Z"),
                              {},
                              {},
                              {},
                              MeetingDraftRequest::recordingSource,
                              MeetingDraftMetadata{{}, "large-v3"}};
    const MeetingDraftResponse drafted = await(client.createDraft(draft));
    // The expected body is the same struct serialized again: this proves that the draft is sent
    // unchanged, not that its JSON keys have particular names.
    expectSent(lastRequest(), {"POST", "/v4/api/meetings/draft", json(draft), 30});
    EXPECT_EQ(sentTimeout(MeetingEndpoints::createDraft(draft)), 30);
    const MeetingImportID importID = drafted.importID();
    EXPECT_EQ(drafted.status(), QStringLiteral("draft"));

    MeetingImportRequest imported;
    imported.importID = importID;
    // Its 40th byte falls inside a letter.
    imported.transcript = QStringLiteral("Анна: выпускаем 3-го, Олег пишет заметки");
    imported.segments = {{0, 2.5, QStringLiteral("выпускаем в пятницу"), QStringLiteral("s1")}};
    imported.metadata = {MeetingImportMetadata::localTranscriptionSource, QStringLiteral("large-v3"), 5200};
    imported.speakers = std::vector<MeetingSpeakerImportDTO>{{QStringLiteral("s1"), QStringLiteral("Анна")}};
    const MeetingImportResponse answer = await(client.importMeeting(imported));
    expectSent(lastRequest(), {"POST", "/v4/api/meetings/import", json(imported), 180});
    EXPECT_EQ(sentTimeout(MeetingEndpoints::importMeeting(imported)), 180);
    // Stops the test when the import brought no meeting id, since the next line dereferences it
    // and the later steps are addressed by it.
    ASSERT_TRUE(answer.meetingID());
    const MeetingID meetingID = *answer.meetingID();
    // The transcript is 40 characters long but 71 bytes in UTF-8, and it comes back whole. A cut
    // after 40 bytes would end halfway through the "л" of "Олег".
    EXPECT_EQ(answer.summary.summary, QStringLiteral("Обсудили: Анна: выпускаем 3-го, Олег пишет заметки"));
    EXPECT_EQ(answer.summary.actionItems.size(), 1u);
    EXPECT_EQ(answer.transcriptSaved, true);

    const MeetingListResponse listed = await(client.listMeetings());
    // listMeetings() takes no arguments here; the limit of 200 and the status "all" are filled in
    // beneath the call and become visible only in the query.
    expectSent(lastRequest(), {"GET", "/v4/api/meetings?limit=200&status=all", {}, 60});
    EXPECT_EQ(sentTimeout(MeetingEndpoints::list(200, QStringLiteral("all"))), 60);
    ASSERT_EQ(listed.items.size(), 1u);
    EXPECT_EQ(listed.items[0].id, meetingID);

    const MeetingDetail detail = await(client.meetingDetail(meetingID));
    // The id is put into the expected path unescaped, which matches as long as the double's ids
    // need no percent-encoding. Ids that do need it have their own test below.
    const QByteArray meetingPath = "/v4/api/meetings/" + meetingID.rawValue.toUtf8();
    expectSent(lastRequest(), {"GET", meetingPath.constData(), {}, 60});
    EXPECT_EQ(detail.importID, importID);
    EXPECT_EQ(detail.status, QStringLiteral("needs_review"));

    const MeetingUpdateRequest update{QStringLiteral("g-work"), std::nullopt};
    (void)await(client.updateMeeting(meetingID, update));
    expectSent(lastRequest(), {"PATCH", meetingPath.constData(), json(update), 60});
    EXPECT_EQ(sentTimeout(MeetingEndpoints::update(meetingID, update)), 60) << "no time-out of its own";

    // Preparing, saving to memory and finalizing are addressed by the import id, while detail,
    // update and delete take the meeting id. Mixing up the two gives a different path and fails
    // the target check.
    const QByteArray importPath = "/v4/api/meetings/" + importID.rawValue.toUtf8();
    const MeetingDetail prepared = await(client.prepareMeetingSummary(importID));
    // This operation has nothing to say but still sends "{}", so the Content-Type check applies to
    // it as well.
    expectSent(lastRequest(), {"POST", (importPath + "/prepare-summary").constData(), json::object(), 180});
    EXPECT_EQ(sentTimeout(MeetingEndpoints::prepareSummary(importID)), 180);
    EXPECT_EQ(prepared.summaryStatus, QStringLiteral("ready"));

    const MeetingSaveToMemoryRequest save{QStringLiteral("g-work")};
    (void)await(client.saveMeetingToMemory(importID, save));
    expectSent(lastRequest(), {"POST", (importPath + "/save-to-memory").constData(), json(save), 180});
    EXPECT_EQ(sentTimeout(MeetingEndpoints::saveToMemory(importID, save)), 180);

    const MeetingFinalizeRequest finalize{QStringLiteral("Итог"), {}, QStringLiteral("auto"), true, true, {}};
    const MeetingDetail finalized = await(client.finalizeMeeting(importID, finalize));
    expectSent(lastRequest(), {"POST", (importPath + "/finalize").constData(), json(finalize), 180});
    EXPECT_EQ(finalized.id, meetingID) << "addressed by the import id, answered with the meeting";
    EXPECT_EQ(finalized.title, QStringLiteral("Итог"));

    const MeetingGraphListResponse graphs = await(client.listGraphs());
    // The graph list also asks for archived graphs, again with a limit that the caller does not
    // pass.
    expectSent(lastRequest(), {"GET", "/v4/api/graphs?include_archived=true&limit=200", {}, 60});
    ASSERT_EQ(graphs.items.size(), 2u);
    EXPECT_EQ(graphs.items[1].size, 3);

    EXPECT_EQ(await(client.deleteMeeting(meetingID)), api::EmptyResponse{});
    expectSent(lastRequest(), {"DELETE", meetingPath.constData(), {}, 60});
    EXPECT_FALSE(meetings.meeting(meetingID.rawValue));

    // The draft is requested again after its meeting was deleted. The unchanged idempotency key
    // still leads to the first import id.
    const MeetingDraftResponse second = await(client.createDraft(draft));
    EXPECT_EQ(second.importID(), importID) << "the same key finds the same draft";
    MeetingDraftRequest other = draft;
    // A second key yields a separate draft, so the error reported below does not land on the one
    // that was already finalized.
    other.idempotencyKey = QStringLiteral("desktop-other");
    const MeetingImportID failing = await(client.createDraft(other)).importID();
    const auto report = MeetingTranscriptionErrorRequest::fromFailure(
        MeetingRecordingError::transcriptionRuntime(whisper::WhisperError::cancelled()), 61);
    const MeetingDraftResponse reported = await(client.reportTranscriptionError(failing, report));
    expectSent(lastRequest(),
               {"POST",
                ("/v4/api/meetings/" + failing.rawValue.toUtf8() + "/transcription-error").constData(),
                json(report), 30});
    EXPECT_EQ(sentTimeout(MeetingEndpoints::reportTranscriptionError(failing, report)), 30);
    EXPECT_EQ(reported.status(), QStringLiteral("error"));
    // The stored token was accepted throughout, so none of the operations above may have asked for
    // a new one.
    EXPECT_EQ(refresher->calls(), 0);
}

TEST_F(MeetingBackendTest, AnUnauthorizedAnswerLeadsToOneRefreshAndOneRepeat) {
    // The store now holds a token the handler refuses, which forces the path of 401, refresh and
    // repeat.
    await(tokens->setAccessToken(QStringLiteral("stale")));
    const auto detail = json{{"id", "m1"}, {"title", "Созвон"}};
    meetings.putMeeting(detail);
    EXPECT_EQ(await(backend().meetingDetail(MeetingID(QStringLiteral("m1")))).title,
              QStringLiteral("Созвон"));
    EXPECT_EQ(refresher->calls(), 1);
    const QList<HttpRequest> requests = server.requests();
    // The two requests are the refused one and its repeat. The refresh is scripted in the test and
    // adds no request of its own. The assertion also guards the indexing below.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].target, requests[1].target);
    EXPECT_EQ(requests[0].header("Authorization"), QByteArray("Bearer stale"));

    // From here the repeat with the fresh token is refused too. The client has to give up with an
    // unauthorized error instead of refreshing again and again.
    rejectAll = true;
    const auto failure = api::test::apiFailure(backend().listGraphs());
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, api::APIError::unauthorized());
    EXPECT_EQ(refresher->calls(), 2) << "one refresh for the second operation too, and no more";
    // Two requests from the first operation plus the refused one and its single repeat from the
    // second make 4.
    EXPECT_EQ(server.requestCount(), 4);
}

TEST_F(MeetingBackendTest, IdsThatCouldLeaveTheirCollectionAreRefusedOrEscaped) {
    // An empty id would leave the path of the collection itself, "." and ".." are dot segments
    // that a URL resolver removes, and the last id holds a control character. Each must fail
    // before anything goes out.
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a\nb")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(api::test::apiFailure(backend().deleteMeeting(MeetingID(id))));
        EXPECT_TRUE(api::test::apiFailure(backend().finalizeMeeting(MeetingImportID(id), {})));
        // Here the endpoint is only built, without a client; the refusal is thrown at once and not
        // delivered through a task.
        EXPECT_THROW((void)MeetingEndpoints::detail(MeetingID(id)), api::APIError) << "the builder refuses";
    }
    EXPECT_EQ(server.requestCount(), 0) << "nothing was sent";

    meetings.putMeeting(json{{"id", "team/42"}, {"title", "С косой чертой"}});
    EXPECT_EQ(await(backend().meetingDetail(MeetingID(QStringLiteral("team/42")))).title,
              QStringLiteral("С косой чертой"));
    // A slash inside an id is allowed, but it travels as %2F, so the id stays one path segment and
    // still finds its meeting.
    EXPECT_EQ(lastRequest().target, QByteArray("/v4/api/meetings/team%2F42"));
    (void)api::test::apiFailure(backend().deleteMeeting(MeetingID(QStringLiteral("../graphs"))));
    // This id is not exactly "..", so it is sent. Escaping its slash keeps it inside the meetings
    // collection, whereas unescaped the path would resolve to "/v4/api/graphs". The server's
    // answer is irrelevant here; only the target and the method count.
    EXPECT_EQ(lastRequest().target, QByteArray("/v4/api/meetings/..%2Fgraphs"));
    EXPECT_EQ(lastRequest().method, QByteArray("DELETE"));
}

TEST_F(MeetingBackendTest, EmptyAnswersSatisfyADeleteButNotADetail) {
    // Replaces the fixture's handler, so neither the token check nor the double takes part. A
    // success status with no body at all is the only answer in this test.
    server.setHandler([](const HttpRequest&) { return HttpResponse::empty(200); });
    EXPECT_EQ(await(backend().deleteMeeting(MeetingID(QStringLiteral("m1")))), api::EmptyResponse{});
    const auto failure = api::test::apiFailure(backend().meetingDetail(MeetingID(QStringLiteral("m1"))));
    ASSERT_TRUE(failure);
    // A 200 alone is not enough for an operation that returns data: the missing JSON must surface
    // as a decoding failure, not as a default-constructed meeting.
    EXPECT_EQ(failure->kind(), api::APIError::Case::decoding);
}

} // namespace
} // namespace sorvel::meetings
