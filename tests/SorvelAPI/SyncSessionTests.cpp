// Sync sessions: the user key, the cursor key with its collision guard, and both cursor stores.
#include "APITestSupport.h"
#include "SorvelAPI/SyncSession.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/TestHome.h"

#include <QSet>
#include <gtest/gtest.h>

namespace sorvel::api {
namespace {

TEST(SyncSession, TheUserKeyIsTheIdElseTheEmail) {
    const struct {
        std::optional<QString> id;
        std::optional<QString> email;
        std::optional<QString> key;
    } cases[] = {
        {QStringLiteral(" u-7 \n"), QStringLiteral("A@B.RU"), QStringLiteral("u-7")},
        {QStringLiteral("   "), QStringLiteral("  Olga@Example.RU "), QStringLiteral("olga@example.ru")},
        {std::nullopt, QStringLiteral("x@y.z"), QStringLiteral("x@y.z")},
        {QStringLiteral(" "), QStringLiteral(" "), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        AuthMeResponseDTO profile;
        profile.id = c.id;
        profile.email = c.email;
        EXPECT_EQ(syncUserKey(profile), c.key);
    }
}

TEST(SyncSession, CursorKeysNeverCollide) {
    const QString prefix = QStringLiteral("sorvel.sync.cursor.");
    // Plain parts keep the plain form.
    EXPECT_EQ(SyncCursorStore::key({QStringLiteral("prod"), QStringLiteral("user7")}), prefix + "prod_user7");
    EXPECT_EQ(SyncCursorStore::key({QStringLiteral("api.example.ru"), QStringLiteral("u-1")}),
              prefix + "api.example.ru_u-1");
    // A replaced character adds the hash of the raw text.
    const QString spaced = SyncCursorStore::key({QStringLiteral("prod"), QStringLiteral("user 7")});
    EXPECT_TRUE(spaced.startsWith(prefix + "prod_user_7~")) << spaced.toStdString();
    // Eight characters follow the "~", and only parts that had a character replaced carry them.
    EXPECT_EQ(spaced.size(), (prefix + "prod_user_7~").size() + 8);

    // Pairs that a simple key would mix up. "a b" turns into "a_b" once its space is replaced, and
    // both ("a", "b_c") and ("a_b", "c") join to "a_b_c". The pairs with "|" would also be equal
    // if their raw texts were joined by that sign.
    const std::vector<SyncSession> distinct{
        {QStringLiteral("prod"), QStringLiteral("a b")},   {QStringLiteral("prod"), QStringLiteral("a_b")},
        {QStringLiteral("prod"), QStringLiteral("анна")},  {QStringLiteral("prod"), QStringLiteral("олег")},
        {QStringLiteral("a"), QStringLiteral("b_c")},      {QStringLiteral("a_b"), QStringLiteral("c")},
        {QStringLiteral("a|b"), QStringLiteral("c")},      {QStringLiteral("a"), QStringLiteral("b|c")},
        {QStringLiteral("prod"), QStringLiteral("a.b")},   {QStringLiteral("prod"), QStringLiteral("a-b")},
    };
    QSet<QString> keys;
    for (const SyncSession& session : distinct) {
        const QString key = SyncCursorStore::key(session);
        EXPECT_TRUE(key.startsWith(prefix));
        // Checked before the insert, so each key is held against the ones made before it.
        EXPECT_FALSE(keys.contains(key)) << key.toStdString();
        keys.insert(key);
    }
}

class CursorStoreTest : public sorvel::test::HomeTest {};

TEST_F(CursorStoreTest, BothStoresKeepACursorPerSessionAndIgnoreEmptyOnes) {
    const SyncSession one{QStringLiteral("prod"), QStringLiteral("u1")};
    // Differs from the first session by one space, so it would read the other's cursor if keys
    // were built by replacement alone.
    const SyncSession other{QStringLiteral("prod"), QStringLiteral("u 1")};
    // The same steps run against both stores, so they have to agree on the rules for empty,
    // cleared and unknown sessions.
    for (SyncCursorStore store : {SyncCursorStore::live(), SyncCursorStore::inMemory()}) {
        EXPECT_FALSE(store.load(one));
        store.store(one, QStringLiteral("41"));
        // An empty cursor is ignored: it neither overwrites nor clears the 41 stored before.
        store.store(one, QString());
        EXPECT_EQ(store.load(one), "41");
        EXPECT_FALSE(store.load(other));
        store.clear(one);
        EXPECT_FALSE(store.load(one));
        // Left behind on purpose, for the checks after the loop.
        store.store(one, QStringLiteral("42"));
    }
    // The live store is its own suite file and outlives the value that wrote it.
    EXPECT_EQ(UserDefaults::suite(SyncCursorStore::suiteName)->value(SyncCursorStore::key(one)).toString(), "42");
    EXPECT_EQ(SyncCursorStore::live().load(one), "42");
    // A new in-memory store starts empty; the 42 stayed with the one made in the loop.
    EXPECT_FALSE(SyncCursorStore::inMemory().load(one));
}

} // namespace
} // namespace sorvel::api
