// The knowledge base families over the real development server: graphs made and kept, a text
// imported into one and followed to its end, the map, the history, the plan after some usage,
// and the two integrations.
#include "DevServerTest.h"
#include "SorvelAPI/APIClientChatBackend.h"
#include "SorvelAPI/APIClientGraphBackend.h"
#include "SorvelAPI/APIClientImportBackend.h"
#include "SorvelAPI/APIClientImportSupportBackend.h"
#include "SorvelAPI/APIClientMapBackend.h"
#include "support/EventLoop.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using api::test::await;

// Gives each test a confirmed and signed-in account. The backends in the tests are thin clients
// built over the shared wiring, so they all act for that account.
class DevServerKnowledgeTest : public DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        // Made here and not as a plain member, because the server's address exists only after the
        // base SetUp().
        wiring.emplace(server.baseURL(), tokenFileUnder(home));
        const QString email = QStringLiteral("lev@example.ru");
        const QString password = QStringLiteral("long-enough-7");
        // The order is fixed: registration gives the handle, the server gives the code sent to
        // that address, the two together confirm the account, and then the login can follow.
        const auto accepted = await(wiring->auth.registerAccount(email, password, true));
        await(wiring->auth.verifyEmail(accepted.verificationHandle,
                                       server.waitForCode(email, QStringLiteral("sign-up"))));
        await(wiring->auth.login(email, password));
    }

    // The event stream has its own client but takes the access tokens from the same wiring, so it
    // is authorized as the same account as the ordinary requests.
    [[nodiscard]] api::SSEClient sseClient() const {
        return api::SSEClient({server.baseURL()}, wiring->accessTokens,
                              std::make_shared<api::AuthService>(wiring->auth),
                              diagnostics::DiagnosticsClient::noop());
    }

    std::optional<AccountWiring> wiring;
};

TEST_F(DevServerKnowledgeTest, AGraphIsMadeEditedArchivedRestoredAndDeleted) {
    const api::APIClientGraphBackend graphs(wiring->client);
    // The account starts with the meetings' two graphs, one of them archived.
    const auto first = await(graphs.listGraphs(false, 20, std::nullopt));
    // The first argument decides whether archived graphs are listed: with false, one of the two is
    // seen.
    ASSERT_EQ(first.items.size(), 1u);
    EXPECT_EQ(first.items[0].title, "Работа");
    EXPECT_FALSE(first.hasMore);

    // The title goes out with blanks and a line break around it and comes back trimmed. No colour
    // is given, and the server fills in "accent".
    const api::GraphSummary made = await(
        graphs.createGraph(api::GraphCreateRequest(QStringLiteral(" Проект \n"), QStringLiteral("rocket"),
                                                   QString(), QString(), QStringLiteral("Запуск"))));
    EXPECT_EQ(made.title, "Проект");
    EXPECT_EQ(made.icon, "rocket");
    EXPECT_EQ(made.color, "accent");
    EXPECT_EQ(made.description, "Запуск");
    EXPECT_EQ(made.episodeCount, 0);

    // Pages of one: the cursor leads on to the next.
    const auto page = await(graphs.listGraphs(true, 1, std::nullopt));
    // Three graphs exist by now, counting the archived one, so a page of one must report more.
    ASSERT_TRUE(page.hasMore);
    const auto second = await(graphs.listGraphs(true, 1, page.nextCursor));
    ASSERT_EQ(second.items.size(), 1u);
    EXPECT_NE(second.items[0].id, page.items[0].id);

    // The update carries a title alone. A field left out stays as it was, so the description must
    // survive.
    const auto renamed =
        await(graphs.updateGraph(made.id, api::GraphUpdateRequest(QStringLiteral("Выпуск"))));
    EXPECT_EQ(renamed.title, "Выпуск");
    EXPECT_EQ(renamed.description, "Запуск");
    EXPECT_TRUE(await(graphs.archiveGraph(made.id)).isArchived);
    // While archived, the new graph drops out of the short list, which is back to the one it began
    // with.
    EXPECT_EQ(await(graphs.listGraphs(false, 20, std::nullopt)).items.size(), 1u);
    EXPECT_FALSE(await(graphs.restoreGraph(made.id)).isArchived);
    // The whole records are compared, so a single graph and its row in the list must agree in
    // every field. The restored graph stands last.
    EXPECT_EQ(await(graphs.getGraph(made.id)),
              await(graphs.listGraphs(false, 20, std::nullopt)).items.back());

    await(graphs.deleteGraph(made.id));
    // apiFailure() turns the expected error into a value; it is empty when the call succeeds,
    // hence the ASSERT before it is read.
    const auto gone = api::test::apiFailure(graphs.getGraph(made.id));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->statusCode(), 404);
}

TEST_F(DevServerKnowledgeTest, ATextImportedIntoAGraphIsFollowedToItsEndAndMapped) {
    const api::APIClientGraphBackend graphs(wiring->client);
    const api::APIClientImportBackend imports(wiring->client, sseClient());
    const api::GraphSummary graph =
        await(graphs.createGraph(api::GraphCreateRequest(QStringLiteral("Проект"), {}, {}, {}, {})));

    // The answer comes when the text is queued, not when it is processed, so it can be checked for
    // the queued state and for a name taken from the start of the text.
    const api::ImportItem queued = await(
        imports.importText({QStringLiteral("Вчера Анна и Борис обсудили выпуск. Потом Борис написал Вере."),
                            graph.id, std::nullopt}));
    EXPECT_EQ(queued.status, api::ImportItemStatus::queued);
    EXPECT_EQ(queued.graphID, graph.id);
    EXPECT_TRUE(queued.name.startsWith(QStringLiteral("Вчера Анна")));
    ASSERT_EQ(await(imports.listImportQueue(20, std::nullopt)).size(), 1u);

    api::ImportProgressStream progress = imports.subscribeImportProgress(queued.id);
    QList<api::ImportStage> stages;
    // An empty event marks the end of the stream. The 30 seconds bound the wait for each event,
    // not for the whole import.
    while (auto event = await(progress.next(), std::chrono::seconds(30))) {
        EXPECT_EQ(event->importID, queued.id);
        stages.append(event->stage);
    }
    // The subscription was made after queuing, yet "queued" is expected first: the stream has to
    // report the stage already reached, not just later changes. Equality also rules out repeated
    // stages.
    EXPECT_EQ(stages, (QList<api::ImportStage>{api::ImportStage::queued, api::ImportStage::parsing,
                                               api::ImportStage::done}));

    // A finished import leaves the queue and appears in the history, and its graph gains one
    // episode.
    EXPECT_TRUE(await(imports.listImportQueue(20, std::nullopt)).empty());
    const auto history = await(imports.listImportHistory(20, std::nullopt));
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].status, api::ImportHistoryStatus::done);
    EXPECT_EQ(history[0].progressPercent(), 100);
    EXPECT_EQ(await(graphs.getGraph(graph.id)).episodeCount, 1);

    const api::KnowledgeMapResponse map = await(api::APIClientMapBackend(wiring->client).loadMap(graph.id));
    EXPECT_EQ(map.graphID, graph.id);
    ASSERT_EQ(map.episodes.size(), 1u);
    EXPECT_EQ(map.episodes[0].source, "text");
    QStringList names;
    for (const auto& entity : map.entities)
        names.append(entity.name);
    // Sorted because the order of entities is not part of the check. Борис occurs twice in the
    // text but is one entity, Вере keeps the case ending it has there, and the capitalised openers
    // Вчера and Потом are not taken for names.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Анна", "Борис", "Вере"}));
    // Two sentences give two edges; the first holds its sentence whole as the fact and points back
    // to the episode it came from.
    ASSERT_EQ(map.edges.size(), 2u);
    EXPECT_EQ(map.edges[0].fact, "Вчера Анна и Борис обсудили выпуск.");
    EXPECT_EQ(map.edges[0].episodeIDs, std::vector<QString>{map.episodes[0].id});
    ASSERT_EQ(map.communities.size(), 1u);
    EXPECT_EQ(map.communities[0].name, "Проект");
    // "all" is accepted in place of a graph id. The bound is a minimum because the account's other
    // graphs may add entities of their own.
    EXPECT_TRUE(
        await(api::APIClientMapBackend(wiring->client).loadMap(QStringLiteral("all"))).entities.size() >= 3);

    // A file goes in as a form; one into an unknown graph is refused.
    const api::ImportItem file =
        await(imports.importFile({QStringLiteral("заметки.txt"), QStringLiteral("text/plain"),
                                  QByteArray("Сегодня Глеб ушёл."), graph.id}));
    EXPECT_EQ(file.name, "заметки.txt");
    // The size is in bytes, not characters: a Cyrillic letter takes two in UTF-8, so the expected
    // number comes from the encoded text.
    EXPECT_EQ(file.sizeBytes, QByteArray("Сегодня Глеб ушёл.").size());
    const auto refused = api::test::apiFailure(
        imports.importUrl({QStringLiteral("https://example.ru"), QStringLiteral("nope"), {}}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->statusCode(), 404);
}

TEST_F(DevServerKnowledgeTest, ThePlanCountsUsageAndTheIntegrationsConnectOrWait) {
    const api::APIClientImportSupportBackend support(wiring->client);
    // Read before any use, so the ones expected later can come from this test alone.
    const api::ImportPlanUsage before = await(support.loadPlanUsage());
    EXPECT_EQ(before.plan, api::ImportPlanCode::free);
    EXPECT_EQ(before.sourcesUsed, 0);
    EXPECT_EQ(before.queriesToday, 0);
    EXPECT_EQ(before.sourcesLimit, 50);
    EXPECT_TRUE(before.queriesPerDayLimit);

    // A question of the memory chat is a query; an import is a source.
    const api::APIClientChatBackend chats(wiring->client);
    const auto chat = await(chats.createChat(api::ChatCreateRequest(QStringLiteral("Вопрос"))));
    await(chats.sendMessage(chat.id, QStringLiteral("Что нового?"), QStringLiteral("K1")));
    // The import names no graph and is not followed to its end, and still counts as a source.
    await(api::APIClientImportBackend(wiring->client, sseClient())
              .importText({QStringLiteral("Заметка."), {}, {}}));
    const api::ImportPlanUsage after = await(support.loadPlanUsage());
    // Making the chat is not a query; the one message sent in it is.
    EXPECT_EQ(after.queriesToday, 1);
    EXPECT_EQ(after.sourcesUsed, 1);
    const api::ImportBillingPlanResponse plan = await(support.loadBillingPlan());
    ASSERT_EQ(plan.availablePlans.size(), 2u);
    EXPECT_EQ(plan.availablePlans[1].code, api::ImportPlanCode::premium);

    const auto integrations = await(support.listIntegrations());
    ASSERT_EQ(integrations.size(), 2u);
    EXPECT_EQ(integrations[0],
              (api::ImportIntegration{api::ImportIntegrationProvider::notion,
                                      api::ImportIntegrationStatus::disconnected, std::nullopt}));
    EXPECT_EQ(integrations[1].status, api::ImportIntegrationStatus::soon);
    // Telegram takes a place on the waitlist but refuses to connect, while Slack refuses even the
    // waitlist.
    await(support.joinWaitlist(api::ImportIntegrationProvider::telegram));
    EXPECT_TRUE(api::test::apiFailure(support.connectIntegration(api::ImportIntegrationProvider::telegram)));
    EXPECT_TRUE(api::test::apiFailure(support.joinWaitlist(api::ImportIntegrationProvider::slack)));

    // The connection address is this server's page; opening it connects the account.
    const QString address = await(support.connectIntegration(api::ImportIntegrationProvider::notion));
    // Only the start is compared, since the state value after it is made by the server.
    ASSERT_TRUE(address.startsWith(server.url(QStringLiteral("/oauth/notion?state=")).toString()))
        << address.toStdString();
    // Declared before the reply so that it is destroyed after it.
    QNetworkAccessManager browser;
    QNetworkRequest request{QUrl(address)};
    // With redirects left alone, the 200 below is the status of the page itself and not of
    // somewhere it led.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> opened(browser.get(request));
    ASSERT_TRUE(waitUntil([&] { return opened->isFinished(); }));
    EXPECT_EQ(opened->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // Asked again because the earlier list is a snapshot; the connection time, empty there, must
    // now be set.
    const auto connected = await(support.listIntegrations());
    EXPECT_EQ(connected[0].status, api::ImportIntegrationStatus::connected);
    EXPECT_TRUE(connected[0].connectedAt);
}

} // namespace
} // namespace sorvel::test
