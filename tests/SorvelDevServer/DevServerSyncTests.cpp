// The sync coordinator against the real development server: the log of the account's shares is
// backfilled in pages and then streamed, a new coordinator resumes from the cursor it reads back,
// a dropped stream is taken up again from the cursor after the wait, and a consumer of the change
// feed shares one coordinator through its backend form.
#include "DevServerTest.h"
#include "SorvelAPI/APIClientSyncBackend.h"
#include "SorvelAPI/SyncCoordinator.h"
#include "SorvelAPI/SyncCoordinatorBackend.h"
#include "SorvelProto/Share/ShareLinks.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

class DevServerSyncTest : public DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        wiring.emplace(server.baseURL(), tokenFileUnder(home));
        const QString email = QStringLiteral("lev@example.ru");
        const QString password = QStringLiteral("long-enough-9");
        const auto accepted = api::test::await(wiring->auth.registerAccount(email, password, true));
        api::test::await(
            wiring->auth.verifyEmail(accepted.verificationHandle, server.waitForCode(email, QStringLiteral("sign-up"))));
        api::test::await(wiring->auth.login(email, password));
    }

    QString share(const QString& title) {
        const QByteArray body = QStringLiteral(R"({"title":"%1","summary":"","key_points":[],"decisions":[],)"
                                               R"("actions":[],"transcript":[]})")
                                    .arg(title)
                                    .toUtf8();
        return api::test::await(wiring->client.send(proto::ShareLinks::createEndpoint(body))).slug;
    }

    std::unique_ptr<api::SyncCoordinator> coordinator(api::SyncCoordinator::SessionProvider provider = {}) {
        api::SyncCoordinator::Options options;
        options.sessionProvider = std::move(provider);
        const api::APIEnvironment environment{server.baseURL()};
        options.backend = std::make_shared<api::APIClientSyncBackend>(
            wiring->client,
            api::SSEClient(environment, wiring->accessTokens, std::make_shared<api::AuthService>(wiring->auth),
                           diagnostics::DiagnosticsClient::noop()),
            &api::APIJSONCoding::makeDecoder);
        options.cursorStore = api::SyncCursorStore::live();
        options.backfillLimit = 2;
        options.sleep = manual.clock().sleep;
        return std::make_unique<api::SyncCoordinator>(std::move(options));
    }

    // The slugs of the changes the subscription holds or gets, until count of them came.
    static QStringList slugs(api::SyncSubscription& subscription, int count) {
        QStringList got;
        while (got.size() < count)
            got.append(api::test::await(subscription.next())->entityID);
        return got;
    }

    const api::SyncSession session{QStringLiteral("dev"), QStringLiteral("lev@example.ru")};
    std::optional<AccountWiring> wiring;
};

TEST_F(DevServerSyncTest, BackfillStreamRestartAndADroppedStreamResumeFromTheCursor) {
    const QStringList made{share(QStringLiteral("Один")), share(QStringLiteral("Два")), share(QStringLiteral("Три"))};

    auto first = coordinator();
    auto subscription = first->subscribe();
    first->start(session);
    EXPECT_EQ(slugs(*subscription, 3), made) << "three changes in pages of two";
    ASSERT_TRUE(waitUntil([&] { return first->openedStreamCount() == 1; }));
    EXPECT_EQ(first->backfillCycleCount(), 1);
    const QString fourth = share(QStringLiteral("Четыре"));
    EXPECT_EQ(slugs(*subscription, 1), QStringList{fourth}) << "the stream brings the new one";
    EXPECT_EQ(api::SyncCursorStore::live().load(session), first->currentCursor());
    subscription.reset();
    first.reset();

    // A new coordinator, as after a restart, resumes from the stored cursor.
    const QString fifth = share(QStringLiteral("Пять"));
    auto second = coordinator();
    auto resumed = second->subscribe();
    second->start(session);
    EXPECT_EQ(slugs(*resumed, 1), QStringList{fifth});
    ASSERT_TRUE(waitUntil([&] { return second->openedStreamCount() == 1; }));

    // The server goes: the stream drops and the coordinator waits; back on its port, the next
    // backfill starts from the cursor and brings what came meanwhile.
    const QString port = QString::number(server.port());
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return manual.pendingSleeps() == 1; }, 20s));
    DevServerProcess again(dataDirectory, {QStringLiteral("--port"), port});
    again.start();
    const QString sixth = share(QStringLiteral("Шесть"));
    manual.advance(3s);
    EXPECT_EQ(slugs(*resumed, 1), QStringList{sixth});
    EXPECT_EQ(second->backfillCycleCount(), 2);
    second->stop();
}

TEST_F(DevServerSyncTest, ConsumersOfTheChangeFeedShareOneCoordinator) {
    const QString before = share(QStringLiteral("Раньше"));
    const api::SyncSession followed = session;
    auto shared = coordinator([followed]() -> QCoro::Task<api::SyncSession> { co_return followed; });
    const api::SyncCoordinatorBackend backend(shared.get());

    // Each consumer's subscribe starts the coordinator from its provider once; one server stream.
    api::SyncChangeStream first = backend.subscribe(std::nullopt);
    api::SyncChangeStream second = backend.subscribe(QStringLiteral("999"));
    EXPECT_EQ(api::test::await(first.next())->entityID, before) << "backfilled by the coordinator";
    EXPECT_EQ(api::test::await(second.next())->entityID, before) << "the cursor given is not used";
    ASSERT_TRUE(waitUntil([&] { return shared->openedStreamCount() == 1; }));
    const QString after = share(QStringLiteral("Потом"));
    EXPECT_EQ(api::test::await(first.next())->entityID, after);
    EXPECT_EQ(api::test::await(second.next())->entityID, after);
    EXPECT_EQ(shared->openedStreamCount(), 1);
    EXPECT_EQ(shared->subscriberCount(), 2);

    // Stopping closes the server stream at once: nothing reaches the consumers, and no wait is due.
    shared->stop();
    share(QStringLiteral("После остановки"));
    QCoreApplication::processEvents();
    EXPECT_EQ(manual.pendingSleeps(), 0);
    EXPECT_FALSE(shared->currentCursor());

    // The coordinator going ends the consumers' streams normally.
    shared.reset();
    EXPECT_FALSE(api::test::await(first.next()));
    EXPECT_FALSE(api::test::await(second.next()));
}

} // namespace
} // namespace sorvel::test
