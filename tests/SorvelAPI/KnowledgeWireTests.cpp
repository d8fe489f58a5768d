// The knowledge families on the wire: each call's request line, headers, body and time-out, the
// one refresh after a 401, ids that must stay one path segment, and the file import's form.
#include "KnowledgeTestSupport.h"
#include "SorvelAPI/APIClientGraphBackend.h"
#include "SorvelAPI/APIClientImportBackend.h"
#include "SorvelAPI/APIClientImportSupportBackend.h"
#include "SorvelAPI/APIClientMapBackend.h"
#include "SorvelAPI/GraphEndpoints.h"
#include "SorvelAPI/ImportSupportEndpoints.h"
#include "SorvelAPI/MapEndpoints.h"
#include "SorvelAPI/MultipartFormData.h"

#include <QRegularExpression>

namespace sorvel::api {
namespace {

using sorvel::test::HttpResponse;
using test::apiFailure;
using test::await;
using test::WireCase;

// The smallest graph the decoder takes: an id and a title, with the rest left to defaults.
const QByteArray graphBody = R"({"id": "g1", "title": "Работа"})";
// A text import with no name, so the name shown for it comes from the excerpt. The list check
// further down relies on that.
const QByteArray jobBody =
    R"({"id": "i1", "graph_id": null, "kind": "text", "status": "queued", "stage": "queued",
    "progress": 0, "name": "", "size_bytes": 0, "mime_type": "text/plain", "url": "", "text_excerpt": "Заметка",
    "entities_found": 0, "edges_found": 0, "error_message": "", "created_at": "2026-12-19T10:00:00Z"})";
// One job in a page that also has a cursor. The backend's lists return the items alone.
const QByteArray pageOfJobs = QByteArray(R"({"items": [)") + jobBody + R"(], "next_cursor": "n2"})";
const QByteArray planBody = R"({"plan": "free", "limits": {"sources": 10}, "usage": {"sources_used": 3}})";

class KnowledgeWireTest : public test::KnowledgeServerTest {};

TEST_F(KnowledgeWireTest, GraphCallsOnTheWire) {
    const APIClientGraphBackend graphs(client());
    // The endpoint at the end of each case is used for its time-out and authentication and is
    // never sent, so its arguments need not match the call's: "detail" asks for "a/b" but lists
    // "g". The reads leave the time-out unset, and the calls that change something set 30 s. An
    // empty cursor is left out of the query like a missing one, while "c 2&x" goes out as
    // c%202%26x, so its ampersand cannot start another parameter.
    expectOnTheWire(
        server,
        std::vector<WireCase>{
            {"list", [&] { await(graphs.listGraphs(false, 20, std::nullopt)); }, R"({})", "GET",
             "/v4/api/graphs?include_archived=false&limit=20", nullptr, "", std::nullopt,
             GraphEndpoints::list(false, 20, std::nullopt)},
            {"list, empty cursor", [&] { await(graphs.listGraphs(false, 20, QString())); }, R"({})", "GET",
             "/v4/api/graphs?include_archived=false&limit=20", nullptr, "", std::nullopt,
             GraphEndpoints::list(false, 20, QString())},
            {"list, cursor", [&] { await(graphs.listGraphs(true, 0, QStringLiteral("c 2&x"))); }, R"({})",
             "GET", "/v4/api/graphs?include_archived=true&limit=0&cursor=c%202%26x", nullptr, "",
             std::nullopt, GraphEndpoints::list(true, 0, std::nullopt)},
            {"detail", [&] { await(graphs.getGraph(QStringLiteral("a/b"))); }, graphBody, "GET",
             "/v4/api/graphs/a%2Fb", nullptr, "", std::nullopt, GraphEndpoints::detail(QStringLiteral("g"))},
            {"create",
             [&] {
                 // Text is trimmed before it is sent: the title loses its spaces and line break,
                 // and " t " becomes "t". The null string and the lone line break both go out as
                 // "", so a create request names each field even when it is empty.
                 await(graphs.createGraph(GraphCreateRequest(QStringLiteral("  Работа\n"),
                                                             QStringLiteral("brain"), QString(),
                                                             QStringLiteral(" t "), QStringLiteral("\n"))));
             },
             graphBody, "POST", "/v4/api/graphs", "application/json",
             R"({"color":"","description":"","icon":"brain","tag":"t","title":"Работа"})", 30,
             GraphEndpoints::create(GraphCreateRequest({}, {}, {}, {}, {}))},
            {"update",
             [&] {
                 // The title is the one field set, and the body holds nothing else. An update
                 // sends what was given and does not blank the other fields.
                 await(graphs.updateGraph(QStringLiteral("g1"),
                                          GraphUpdateRequest(QStringLiteral("  Новое\n"))));
             },
             graphBody, "PATCH", "/v4/api/graphs/g1", "application/json", R"({"title":"Новое"})", 30,
             GraphEndpoints::update(QStringLiteral("g"), {})},
            {"update to an empty title",
             [&] {
                 // A single space is trimmed to "", and the key is still sent. An empty title is a
                 // value here, not a field left unset.
                 await(graphs.updateGraph(QStringLiteral("g1"), GraphUpdateRequest(QStringLiteral(" "))));
             },
             graphBody, "PATCH", "/v4/api/graphs/g1", "application/json", R"({"title":""})", 30,
             GraphEndpoints::update(QStringLiteral("g"), {})},
            {"archive", [&] { await(graphs.archiveGraph(QStringLiteral("g1"))); }, graphBody, "POST",
             "/v4/api/graphs/g1/archive", nullptr, "", 30, GraphEndpoints::archive(QStringLiteral("g"))},
            {"restore", [&] { await(graphs.restoreGraph(QStringLiteral("g1"))); }, graphBody, "POST",
             "/v4/api/graphs/g1/restore", nullptr, "", 30, GraphEndpoints::restore(QStringLiteral("g"))},
            {"delete", [&] { await(graphs.deleteGraph(QStringLiteral("g1"))); }, "", "DELETE",
             "/v4/api/graphs/g1", nullptr, "", 30, GraphEndpoints::remove(QStringLiteral("g"))},
        });
    // A delete answered 204 with no body succeeds.
    server.enqueue(HttpResponse::empty(204));
    EXPECT_NO_THROW(await(graphs.deleteGraph(QStringLiteral("g1"))));
}

TEST_F(KnowledgeWireTest, MapImportAndPlanCallsOnTheWire) {
    const APIClientMapBackend maps(client());
    const APIClientImportBackend imports(client(), sseClient());
    const APIClientImportSupportBackend support(client());
    // The map's id is one path segment, so "g1/g2?x" is sent as g1%2Fg2%3Fx and its question mark
    // does not begin a query. The limit is passed on as given, even -1. The plan and its usage
    // come from the same GET and differ in what the backend makes of the answer. Connecting sends
    // no body and no Content-Type, while the waiting list sends a fixed JSON body. Neither of the
    // two sets a time-out, although both are POSTs.
    expectOnTheWire(
        server,
        std::vector<WireCase>{
            {"map", [&] { await(maps.loadMap(QStringLiteral("all"))); }, "{}", "GET", "/v4/api/maps/all",
             nullptr, "", 30, MapEndpoints::snapshot(QStringLiteral("all"))},
            {"map of a set with a slash", [&] { await(maps.loadMap(QStringLiteral("g1/g2?x"))); }, "{}",
             "GET", "/v4/api/maps/g1%2Fg2%3Fx", nullptr, "", 30,
             MapEndpoints::snapshot(QStringLiteral("all"))},
            {"link",
             [&] {
                 // The two empty optionals are left out of the body and not written as null.
                 await(imports.importUrl({QStringLiteral("https://example.ru/a"), {}, {}}));
             },
             jobBody, "POST", "/v4/api/imports/url", "application/json", R"({"url":"https://example.ru/a"})",
             30, ImportEndpoints::importURL({})},
            {"text",
             [&] {
                 // The fields are given as text, graph and display name. On the wire they stand in
                 // the alphabetical order of their keys.
                 await(imports.importText(
                     {QStringLiteral("Заметка"), QStringLiteral("g1"), QStringLiteral("Имя")}));
             },
             jobBody, "POST", "/v4/api/imports/text", "application/json",
             R"({"display_name":"Имя","graph_id":"g1","text":"Заметка"})", 30,
             ImportEndpoints::importText({})},
            {"queue", [&] { await(imports.listImportQueue(20, std::nullopt)); }, pageOfJobs, "GET",
             "/v4/api/imports/queue?limit=20", nullptr, "", std::nullopt,
             ImportEndpoints::queue(20, std::nullopt)},
            {"queue, empty cursor", [&] { await(imports.listImportQueue(20, QString())); }, pageOfJobs, "GET",
             "/v4/api/imports/queue?limit=20", nullptr, "", std::nullopt,
             ImportEndpoints::queue(20, std::nullopt)},
            {"history, cursor", [&] { await(imports.listImportHistory(-1, QStringLiteral("n2"))); },
             pageOfJobs, "GET", "/v4/api/imports/history?limit=-1&cursor=n2", nullptr, "", std::nullopt,
             ImportEndpoints::history(-1, std::nullopt)},
            {"plan", [&] { await(support.loadBillingPlan()); }, planBody, "GET", "/v4/api/billing/plan",
             nullptr, "", std::nullopt, ImportSupportEndpoints::plan()},
            {"plan usage", [&] { await(support.loadPlanUsage()); }, planBody, "GET", "/v4/api/billing/plan",
             nullptr, "", std::nullopt, ImportSupportEndpoints::plan()},
            {"integrations", [&] { await(support.listIntegrations()); }, "[]", "GET", "/v4/api/integrations",
             nullptr, "", std::nullopt, ImportSupportEndpoints::integrations()},
            {"connect", [&] { await(support.connectIntegration(ImportIntegrationProvider::notion)); },
             R"({"oauth_url": "https://notion.example/oauth?state=1"})", "POST",
             "/v4/api/integrations/notion/connect", nullptr, "", std::nullopt,
             ImportSupportEndpoints::connectIntegration(ImportIntegrationProvider::notion)},
            {"waiting list", [&] { await(support.joinWaitlist(ImportIntegrationProvider::telegram)); }, "",
             "POST", "/v4/api/integrations/telegram/waitlist", "application/json", R"({"email":"me"})",
             std::nullopt, ImportSupportEndpoints::joinWaitlist(ImportIntegrationProvider::telegram, {})},
        });
    // The lists hand back the converted items, in order, and no cursor.
    server.enqueue(HttpResponse::json(pageOfJobs));
    // The reply has a next_cursor, but the return type is a plain vector, so a caller of this
    // method cannot see it.
    const std::vector<ImportItem> queued = await(imports.listImportQueue(20, std::nullopt));
    ASSERT_EQ(queued.size(), 1u);
    // The job's own name is empty and its kind is "text", so the excerpt is shown.
    EXPECT_EQ(queued[0].name, "Заметка");
    EXPECT_EQ(queued[0].status, ImportItemStatus::queued);
}

// A 401 leads to one refresh and the same request again, with the new token, for every family.
TEST_F(KnowledgeWireTest, A401IsRefreshedOnceAndTheRequestSentAgain) {
    // Each call builds its own client, but they all share the fixture's token store and refresher,
    // and so state carries over from case to case.
    const struct {
        const char* name;
        std::function<void()> call;
        QByteArray reply;
    } cases[] = {
        {"graph",
         [&] {
             await(APIClientGraphBackend(client()).createGraph(
                 GraphCreateRequest(QStringLiteral("Т"), {}, {}, {}, {})));
         },
         graphBody},
        {"map", [&] { await(APIClientMapBackend(client()).loadMap(QStringLiteral("all"))); }, "{}"},
        {"import",
         [&] {
             await(APIClientImportBackend(client(), sseClient()).importText({QStringLiteral("x"), {}, {}}));
         },
         jobBody},
        {"plan", [&] { await(APIClientImportSupportBackend(client()).loadBillingPlan()); }, planBody},
    };
    // Counts on across the cases, because the refresher is shared: it must stand at 1 after the
    // first case and at 4 after the last.
    int refreshes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left "new" in the store. Without this reset the first request would
        // already carry it, and the check for "Bearer tok" would fail.
        await(tokens->setAccessToken(QStringLiteral("tok")));
        // The order of the replies matters: the refusal answers the first request, and the good
        // reply answers the repeated one.
        server.enqueue(HttpResponse::json(R"({"detail": "expired"})", 401));
        server.enqueue(HttpResponse::json(c.reply));
        // Also the index of this case's first request, since the server keeps the requests of the
        // earlier cases.
        const int before = server.requestCount();
        ASSERT_NO_THROW(c.call());
        // Asserted because the lines below index up to before + 1. A third request would fail here
        // too, so nothing is sent again after the repeat.
        ASSERT_EQ(server.requestCount(), before + 2);
        const auto requests = server.requests();
        EXPECT_EQ(requests[before].header("Authorization"), QByteArray("Bearer tok"));
        EXPECT_EQ(requests[before + 1].header("Authorization"), QByteArray("Bearer new"));
        EXPECT_EQ(requests[before].target, requests[before + 1].target);
        // The body must be the same bytes the second time, which matters for the two POST cases.
        EXPECT_EQ(requests[before].body, requests[before + 1].body);
        EXPECT_EQ(refresher->calls(), ++refreshes);
    }
}

TEST_F(KnowledgeWireTest, IdsThatWouldLeaveTheirSegmentSendNothing) {
    const APIClientGraphBackend graphs(client());
    const APIClientMapBackend maps(client());
    const APIClientImportBackend imports(client(), sseClient());
    // An empty id would leave the path ending at its parent, and "." and ".." are dot segments
    // that URL handling may resolve away. The last two hold a line break and a NUL. The NUL is
    // added as a QChar to keep it visible as a separate character.
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a\nb"),
                              QStringLiteral("a") + QChar(0) + QStringLiteral("b")}) {
        SCOPED_TRACE(id.toStdString());
        // The braces make all these calls before the loop body runs once. The loop then checks the
        // collected failures.
        for (auto failure : {apiFailure(graphs.getGraph(id)), apiFailure(graphs.deleteGraph(id)),
                             apiFailure(graphs.updateGraph(id, GraphUpdateRequest(QStringLiteral("x")))),
                             apiFailure(graphs.archiveGraph(id)), apiFailure(graphs.restoreGraph(id)),
                             apiFailure(maps.loadMap(id))}) {
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->kind(), APIError::Case::transport);
        }
        // Subscribing does not throw for a bad id. The refusal waits in the stream and comes out
        // at the first next().
        ImportProgressStream progress = imports.subscribeImportProgress(id);
        const auto refused = apiFailure(progress.next());
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->kind(), APIError::Case::transport);
    }
    // Counted after all ids and calls: a single request sent for one of them would show here.
    EXPECT_EQ(server.requestCount(), 0);
    server.enqueue(HttpResponse::json(graphBody));
    // Dots are not refused as such. With its slashes escaped the id is one segment,
    // "..%2Fmaps%2Fall", which is not a dot segment, so it stays under graphs.
    await(graphs.getGraph(QStringLiteral("../maps/all")));
    EXPECT_EQ(server.requests().last().target, QByteArray("/v4/api/graphs/..%2Fmaps%2Fall"));
}

TEST_F(KnowledgeWireTest, TheFileImportSendsItsFormByteForByte) {
    // QByteArrayLiteral takes its length from the literal, so the NUL in the file's content does
    // not end the array early. The content has a line break and a byte that is not UTF-8 and must
    // pass through unchanged, while the quotes in the file name are escaped with a backslash.
    const QByteArray withGraph = QByteArrayLiteral(
        "--Boundary-X\r\n"
        "Content-Disposition: form-data; name=\"graph_id\"\r\n\r\n"
        "g1\r\n"
        "--Boundary-X\r\n"
        "Content-Disposition: form-data; name=\"file\"; filename=\"план \\\"Q1\\\".txt\"\r\n"
        "Content-Type: text/plain\r\n\r\n"
        "a\r\nb\x00\xff\r\n"
        "--Boundary-X--\r\n");
    // An empty MIME type is sent as application/octet-stream. The empty file still has its part:
    // the line break after the headers' blank line is the one that precedes the closing boundary.
    // With no NUL inside, a plain literal is enough.
    const QByteArray withoutGraph = "--Boundary-X\r\n"
                                    "Content-Disposition: form-data; name=\"file\"; filename=\"x.bin\"\r\n"
                                    "Content-Type: application/octet-stream\r\n\r\n"
                                    "\r\n"
                                    "--Boundary-X--\r\n";
    // The request lists the file name, the MIME type, the content and the graph. The content is
    // given with its length, 6 bytes, because it contains a NUL: a, CR, LF, b, NUL and 0xFF. A
    // missing graph and an empty one give the same form, with no graph_id part.
    const struct {
        const char* name;
        ImportFileRequest request;
        QByteArray body;
    } cases[] = {
        {"with a graph",
         {QStringLiteral("план \"Q1\".txt"), QStringLiteral("text/plain"), QByteArray("a\r\nb\x00\xff", 6),
          QStringLiteral("g1")},
         withGraph},
        {"without a graph", {QStringLiteral("x.bin"), QString(), QByteArray(), std::nullopt}, withoutGraph},
        {"with an empty graph", {QStringLiteral("x.bin"), QString(), QByteArray(), QString()}, withoutGraph},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(HttpResponse::json(jobBody));
        // The boundary is fixed here so that the whole body can be compared. The request therefore
        // goes through the client, since the backend picks a boundary itself.
        const auto endpoint = ImportEndpoints::importFile(c.request, QStringLiteral("Boundary-X"));
        EXPECT_EQ(endpoint.timeoutInterval, 180);
        await(client().send(endpoint));
        const auto request = server.requests().last();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/v4/api/imports/file");
        EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=Boundary-X");
        EXPECT_EQ(request.body, c.body);
    }

    // Through the backend every upload has a boundary of its own, the same in header and body.
    const APIClientImportBackend imports(client(), sseClient());
    // Collected over two uploads of the same request, so a difference between them cannot come
    // from the input.
    QStringList boundaries;
    for (int i = 0; i < 2; ++i) {
        server.enqueue(HttpResponse::json(jobBody));
        await(imports.importFile(cases[1].request));
        const auto request = server.requests().last();
        const QString type = QString::fromUtf8(*request.header("Content-Type"));
        // The pattern is anchored at both ends, so nothing may follow the boundary in the header.
        // It takes capital hex digits and hyphens, 36 in all, and would refuse small letters.
        const auto match =
            QRegularExpression(QStringLiteral("^multipart/form-data; boundary=(Boundary-[0-9A-F-]{36})$"))
                .match(type);
        // Asserted because the captured text is used next, and an empty one would make the body
        // checks meaningless.
        ASSERT_TRUE(match.hasMatch()) << type.toStdString();
        boundaries.append(match.captured(1));
        EXPECT_TRUE(request.body.startsWith("--" + match.captured(1).toUtf8() + "\r\n"));
        // The closing line has two more hyphens after the boundary, which is what marks the end of
        // the form.
        EXPECT_TRUE(request.body.endsWith("--" + match.captured(1).toUtf8() + "--\r\n"));
    }
    EXPECT_NE(boundaries[0], boundaries[1]);

    // A line break in a part header is refused before anything is sent.
    const int sent = server.requestCount();
    // The line break in this file name would end the Content-Disposition line and start a header
    // of its own. The type of the exception is left open. What counts is that the call throws and
    // that the request count below stays the same.
    EXPECT_ANY_THROW(
        await(imports.importFile({QStringLiteral("a\r\nX-Evil: 1"), QString(), QByteArray("x"), {}})));
    EXPECT_EQ(server.requestCount(), sent);
}

// The 180 s of an upload is an idle time-out: scaled down, a silent server is cut at it.
TEST_F(KnowledgeWireTest, ASilentServerIsCutAtTheUploadsIdleTimeOut) {
    server.enqueue(HttpResponse::silent());
    // Not const, because the time-out is changed before sending.
    auto endpoint =
        ImportEndpoints::importFile({QStringLiteral("a.txt"), {}, QByteArray("x"), {}}, QStringLiteral("B"));
    // 180 s becomes 0.18 s. Scaling the endpoint's own value, and not setting a new one, keeps the
    // test tied to the time-out the upload really has.
    endpoint.timeoutInterval = *endpoint.timeoutInterval / 1000;
    const auto error = apiFailure(client().send(endpoint));
    // The time-out reaches the caller as a transport error with a message meant for the user, so
    // the exact text is part of the check.
    EXPECT_EQ(error, APIError::transport(QStringLiteral(
                         "Сервер не ответил вовремя. Проверь соединение и попробуй ещё раз.")));
}

// The blocked backends take the place of the real ones and need no server, so this is a plain TEST
// without the fixture.
TEST(BlockedKnowledgeBackends, RefuseEverythingWithTheirMessage) {
    const QString message = QStringLiteral("Недоступно");
    const BlockedGraphBackend graphs(message);
    const BlockedMapBackend maps(message);
    const BlockedImportBackend imports(message);
    const BlockedImportSupportBackend support(message);
    // Even a blocked backend returns a stream, so a caller has one place to handle errors: the
    // first next().
    ImportProgressStream progress = imports.subscribeImportProgress(QStringLiteral("i1"));
    // Most arguments are empty or minimal, because the refusal must not depend on them. A method
    // added to one of these backends needs a line here to be covered.
    for (auto failure : {apiFailure(graphs.listGraphs(false, 1, std::nullopt)),
                         apiFailure(graphs.getGraph(QStringLiteral("g"))),
                         apiFailure(graphs.createGraph(GraphCreateRequest({}, {}, {}, {}, {}))),
                         apiFailure(graphs.updateGraph(QStringLiteral("g"), {})),
                         apiFailure(graphs.archiveGraph(QStringLiteral("g"))),
                         apiFailure(graphs.restoreGraph(QStringLiteral("g"))),
                         apiFailure(graphs.deleteGraph(QStringLiteral("g"))),
                         apiFailure(maps.loadMap(QStringLiteral("all"))), apiFailure(imports.importFile({})),
                         apiFailure(imports.importUrl({})), apiFailure(imports.importText({})),
                         apiFailure(imports.listImportQueue(1, std::nullopt)),
                         apiFailure(imports.listImportHistory(1, std::nullopt)), apiFailure(progress.next()),
                         apiFailure(support.loadBillingPlan()), apiFailure(support.loadPlanUsage()),
                         apiFailure(support.listIntegrations()),
                         apiFailure(support.connectIntegration(ImportIntegrationProvider::slack)),
                         apiFailure(support.joinWaitlist(ImportIntegrationProvider::slack))}) {
        // An empty failure means the call went through. It must stop the test here, before the
        // optional is read.
        ASSERT_TRUE(failure);
        // The message given at construction comes back unchanged inside a transport error.
        EXPECT_EQ(*failure, APIError::transport(message));
    }
}

} // namespace
} // namespace sorvel::api
