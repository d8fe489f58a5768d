/*
 * Checks how meeting sync remembers its place in the change feed and how its client reaches the
 * server. The cursor store turns a backend namespace and a user id into one settings key, and
 * keeps the cursor in a QSettings file inside the test's own home directory. The live client joins
 * a sync backend, a user loader and such a store, so calls go through it to a fake backend that
 * notes its arguments, while cursors go to the file. The disabled client has the same calls but
 * fails those meant for the server and ignores cursors.
 */
#include "../SorvelAPI/APITestSupport.h"
#include "SorvelMeetings/MeetingSyncClient.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace sorvel::meetings {
namespace {

using sorvel::api::test::await;

// A change feed that notes what it was asked.
class RecordingSyncBackend final : public api::SyncBackendAPI {
public:
    QCoro::Task<api::SyncPage> backfill(std::optional<QString> cursor, int limit) const override {
        asked.push_back({std::move(cursor), limit});
        co_return api::SyncPage{QStringLiteral("next"), {}, false};
    }
    // The call itself does not throw: the error sits in the returned stream and comes out when the
    // caller first asks for a change.
    api::SyncChangeStream subscribe(const std::optional<QString>& cursor) const override {
        subscribed.push_back(cursor);
        return api::SyncChangeStream::failed(std::make_exception_ptr(api::APIError::invalidResponse()));
    }

    // The overridden methods are const, so the notes have to be mutable to be taken at all.
    mutable std::vector<std::pair<std::optional<QString>, int>> asked;
    mutable std::vector<std::optional<QString>> subscribed;
};

class MeetingSyncTest : public sorvel::test::HomeTest {
protected:
    QString settingsPath() const { return QDir(home.path()).filePath(QStringLiteral("sync-defaults.json")); }
    // Each call of the returned function opens a new QSettings on the same file. The path is
    // captured by value, so the function does not depend on the fixture.
    MeetingSyncCursorStore::OpenDefaults opener() const {
        return [path = settingsPath()] { return std::make_unique<QSettings>(path, UserDefaults::format()); };
    }
};

// The key joins namespace and user with "_" and turns every character other than ASCII letters,
// digits, ".", "-" and "_" into "_". That can make different accounts look alike, so a digest is
// added when the pair cannot be told from the result: "u 1" and "u+1" both give prod_u_1. An
// underscore in the namespace also calls for one, since a_b + c and a + b_c join to the same text;
// one in the user id alone does not. The emoji becomes a single "_", although it takes two UTF-16
// units.
TEST_F(MeetingSyncTest, CursorKeysSanitiseTheJoinedNamespaceAndUserAndNeverShareOne) {
    const struct {
        const char* backendNamespace;
        const char* userID;
        const char* key;
        // The sanitised join lost something, so the exact pair's digest follows it.
        bool digested;
    } cases[] = {
        {"prod", "u1", "sorvel.meetings.sync.cursor.prod_u1", false},
        {"a", "b_c", "sorvel.meetings.sync.cursor.a_b_c", false},
        {"stage.v2", "Anna-7", "sorvel.meetings.sync.cursor.stage.v2_Anna-7", false},
        {"a_b", "c", "sorvel.meetings.sync.cursor.a_b_c", true},
        {"prod", "user 7/b", "sorvel.meetings.sync.cursor.prod_user_7_b", true},
        {"prod", "u+1", "sorvel.meetings.sync.cursor.prod_u_1", true},
        {"prod", "u 1", "sorvel.meetings.sync.cursor.prod_u_1", true},
        {"prod", "u_1", "sorvel.meetings.sync.cursor.prod_u_1", false},
        {"stage.v2", "anna@пример.рф", "sorvel.meetings.sync.cursor.stage.v2_anna_______.__", true},
        {"p", "😀-1", "sorvel.meetings.sync.cursor.p__-1", true},
    };
    QSet<QString> keys;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userID);
        const QString key =
            MeetingSyncCursorStore::key(QString::fromUtf8(c.backendNamespace), QString::fromUtf8(c.userID));
        keys.insert(key);
        if (!c.digested) {
            EXPECT_EQ(key, QLatin1String(c.key));
            continue;
        }
        const QString readable = QLatin1String(c.key) + QLatin1Char('.');
        ASSERT_TRUE(key.startsWith(readable)) << key.toStdString();
        // The digest's value is left open; its form is fixed at 16 lowercase hex digits after a
        // dot, and the set below proves that the digests differ where the readable parts match.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(key.mid(readable.size())).hasMatch())
            << key.toStdString();
    }
    EXPECT_EQ(keys.size(), qsizetype(std::size(cases))) << "every account its own cursor";
}

TEST_F(MeetingSyncTest, TheLiveStoreKeepsOneCursorPerAccountAndNeverStoresAnEmptyOne) {
    const MeetingSyncCursorStore store = MeetingSyncCursorStore::live(opener());
    EXPECT_FALSE(store.load(QStringLiteral("prod"), QStringLiteral("u1")));
    store.store(QStringLiteral("prod"), QStringLiteral("u1"), QStringLiteral("c-17"));
    // An empty cursor is ignored instead of overwriting the old one, so c-17 must still be there
    // afterwards.
    store.store(QStringLiteral("prod"), QStringLiteral("u1"), QString());
    EXPECT_EQ(store.load(QStringLiteral("prod"), QStringLiteral("u1")), QStringLiteral("c-17"));
    // Two accounts in turn whose ids sanitise alike: the second starts from the beginning.
    store.store(QStringLiteral("prod"), QStringLiteral("u 1"), QStringLiteral("c-18"));
    EXPECT_FALSE(store.load(QStringLiteral("prod"), QStringLiteral("u+1")));
    store.store(QStringLiteral("prod"), QStringLiteral("u+1"), QStringLiteral("c-2"));
    EXPECT_EQ(store.load(QStringLiteral("prod"), QStringLiteral("u 1")), QStringLiteral("c-18"));
    EXPECT_FALSE(store.load(QStringLiteral("stage"), QStringLiteral("u1")));

    // Reading the file through separate settings shows that the cursor sits under the plain key,
    // not just in the store's memory.
    const auto reopened = opener()();
    EXPECT_EQ(reopened->value(QStringLiteral("sorvel.meetings.sync.cursor.prod_u1")).toString(),
              QStringLiteral("c-17"));
    EXPECT_TRUE(QFile::exists(settingsPath()));

    // Signing out forgets every cursor and nothing else.
    reopened->setValue(QStringLiteral("sorvel.proto.other"), 5);
    MeetingSyncCursorStore::forgetAll(*reopened);
    // The two digested keys must go as well as the plain one, so forgetting has to work on the
    // common prefix and not on exact names.
    for (const char* user : {"u1", "u 1", "u+1"})
        EXPECT_FALSE(store.load(QStringLiteral("prod"), QString::fromUtf8(user))) << user;
    EXPECT_EQ(opener()()->value(QStringLiteral("sorvel.proto.other")).toInt(), 5);
}

TEST_F(MeetingSyncTest, TheDisabledClientFailsEveryServerCallAndTouchesNoCursor) {
    const MeetingSyncCursorStore store = MeetingSyncCursorStore::live(opener());
    // This puts a real cursor under the disabled client's own namespace, so that finding none
    // through the client later shows that it does not look in the store.
    store.store(QStringLiteral("disabled"), QStringLiteral("u1"), QStringLiteral("kept"));
    const MeetingSyncClient& client = MeetingSyncClient::disabled();
    const api::APIError off =
        api::APIError::transport(QStringLiteral("Синхронизация выключена в этой сборке."));
    EXPECT_FALSE(client.isEnabled);
    EXPECT_EQ(client.backendNamespace, QStringLiteral("disabled"));
    EXPECT_EQ(api::test::apiFailure(client.loadCurrentUser()), off);
    EXPECT_EQ(api::test::apiFailure(client.loadBackfill(QStringLiteral("c"))), off);
    EXPECT_EQ(api::test::apiFailure(client.loadBackfill(std::nullopt)), off);
    EXPECT_EQ(off.errorDescription(), QStringLiteral("Синхронизация выключена в этой сборке."));

    // The stream gives its error once and then ends: the second next() returns nothing instead of
    // failing again, so a reading loop can finish.
    api::SyncChangeStream stream = client.subscribe(std::nullopt);
    EXPECT_EQ(api::test::apiFailure(stream.next()), off);
    EXPECT_FALSE(await(stream.next()));

    EXPECT_FALSE(client.loadCursor(QStringLiteral("disabled"), QStringLiteral("u1")));
    // Storing is silently dropped, which is checked through the live store for a user who had no
    // cursor before.
    client.storeCursor(QStringLiteral("disabled"), QStringLiteral("u2"), QStringLiteral("c"));
    EXPECT_FALSE(store.load(QStringLiteral("disabled"), QStringLiteral("u2")));
    // The disabled client is one shared object, so holding a reference to it across calls is fine.
    EXPECT_EQ(&MeetingSyncClient::disabled(), &client);
}

TEST_F(MeetingSyncTest, TheLiveClientAsksForPagesOf200AndPassesTheRestThrough) {
    const auto backend = std::make_shared<RecordingSyncBackend>();
    int userLoads = 0;
    // The loader counts its calls through a reference, so userLoads is declared before the client
    // and outlives it.
    const MeetingSyncClient client = MeetingSyncClient::live(
        backend,
        [&userLoads]() -> QCoro::Task<api::AuthMeResponseDTO> {
            ++userLoads;
            co_return api::AuthMeResponseDTO{
                QStringLiteral("u1"), QStringLiteral("anna@example.ru"), {}, {}, true};
        },
        QStringLiteral("prod"), MeetingSyncCursorStore::live(opener()));
    EXPECT_TRUE(client.isEnabled);
    EXPECT_EQ(client.backendNamespace, QStringLiteral("prod"));
    EXPECT_EQ(await(client.loadCurrentUser()).id, QStringLiteral("u1"));
    EXPECT_EQ(userLoads, 1);
    EXPECT_EQ(await(client.loadBackfill(std::nullopt)).cursor, QStringLiteral("next"));
    (void)await(client.loadBackfill(QStringLiteral("c-3")));
    // Both the missing cursor and "c-3" must arrive unchanged, each with the page size of 200 that
    // the client adds itself, since loadBackfill takes no limit.
    EXPECT_EQ(backend->asked, (std::vector<std::pair<std::optional<QString>, int>>{
                                  {std::nullopt, 200}, {QStringLiteral("c-3"), 200}}));
    api::SyncChangeStream stream = client.subscribe(QStringLiteral("c-4"));
    // The backend's own error must come through as it is, not wrapped or replaced by the client.
    EXPECT_EQ(api::test::apiFailure(stream.next()), api::APIError::invalidResponse());
    EXPECT_EQ(backend->subscribed, (std::vector<std::optional<QString>>{QStringLiteral("c-4")}));
    client.storeCursor(QStringLiteral("prod"), QStringLiteral("u1"), QStringLiteral("c-5"));
    EXPECT_EQ(client.loadCursor(QStringLiteral("prod"), QStringLiteral("u1")), QStringLiteral("c-5"));
}

} // namespace
} // namespace sorvel::meetings
