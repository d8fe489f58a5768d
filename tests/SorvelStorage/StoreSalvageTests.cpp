// What is read of a JSON store that no longer parses: every entry of its list or object that stands
// whole, and nothing else, wherever the file was cut or overwritten; and the damaged file's second
// name beside it.

#include "SorvelStorage/StoreSalvage.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace sorvel;

// Entries with every kind of value, brackets and quotes inside texts among them.
QJsonArray values() {
    return {QStringLiteral("план } и ] итог"),
            QStringLiteral("с \"кавычками\"\nи строкой"),
            42,
            1.5,
            true,
            QJsonValue(),
            QJsonObject{{QStringLiteral("вложенный"), QJsonArray{1, QJsonObject{{"a", "}"}}}}},
            QJsonArray{QStringLiteral("["), 2}};
}

QJsonObject object() {
    QJsonObject out;
    const QJsonArray all = values();
    for (int n = 0; n < all.size(); ++n)
        out.insert(QStringLiteral("k%1").arg(n), all[n]);
    return out;
}

// A store written indented, cut at every byte: the entries whose line ends before the cut come
// back as they were, the one cut is counted lost once begun, nothing is made up.
TEST(StoreSalvage, ACutStoreGivesBackEveryEntryBeforeTheCut) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool members;
    };
    const QList<Case> cases{
        {"an object's members", QJsonDocument(object()).toJson(QJsonDocument::Indented), true},
        {"a list's elements", QJsonDocument(values()).toJson(QJsonDocument::Indented), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = [&](QByteArrayView bytes) {
            return c.members ? StoreSalvage::members(bytes, 4) : StoreSalvage::elements(bytes, 4);
        };
        const StoreSalvage::Found whole = found(c.bytes);
        EXPECT_EQ(whole.lost, 0);
        if (c.members) {
            ASSERT_EQ(whole.members.size(), object().size());
            for (const StoreSalvage::Member& member : whole.members)
                EXPECT_EQ(member.value, object().value(member.key)) << member.key.toStdString();
        } else {
            ASSERT_EQ(whole.elements.size(), values().size());
            for (int n = 0; n < values().size(); ++n)
                EXPECT_EQ(whole.elements[n], values()[n]) << n;
        }
        for (qsizetype cut = 0; cut < c.bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            const StoreSalvage::Found part = found(QByteArrayView(c.bytes).first(cut));
            const qsizetype kept = c.members ? part.members.size() : part.elements.size();
            // Every entry kept is one of the whole file's, in its order, and only entries cut are lost.
            for (qsizetype n = 0; n < kept; ++n) {
                if (c.members)
                    EXPECT_EQ(part.members[n].value, whole.members[n].value);
                else
                    EXPECT_EQ(part.elements[n], whole.elements[n]);
            }
            EXPECT_LE(part.lost, 1);
            EXPECT_LE(kept + part.lost, values().size());
        }
        // Cut just before the closing bracket, every entry is whole.
        const StoreSalvage::Found open = found(QByteArrayView(c.bytes).first(c.bytes.lastIndexOf('\n')));
        EXPECT_EQ((c.members ? open.members.size() : open.elements.size()), values().size());
        EXPECT_EQ(open.lost, 0);
    }
}

// Bytes overwritten in the middle take only the entries they touch; the ones after the damage say
// how much was lost before them.
TEST(StoreSalvage, OverwrittenBytesTakeOnlyTheEntriesTheyTouch) {
    const QByteArray bytes = QJsonDocument(object()).toJson(QJsonDocument::Indented);
    const qsizetype second = bytes.indexOf("\n    \"k1\"") + 1;
    const qsizetype third = bytes.indexOf("\n    \"k2\"") + 1;
    struct Case {
        const char* name;
        char with;
    };
    for (const Case& c : {Case{"zeros", '\0'}, Case{"spaces", ' '}, Case{"letters", 'x'}}) {
        SCOPED_TRACE(c.name);
        QByteArray damaged = bytes;
        damaged.replace(second + 6, third - second - 8, QByteArray(third - second - 8, c.with));
        const StoreSalvage::Found found = StoreSalvage::members(damaged, 4);
        EXPECT_EQ(found.lost, 1);
        ASSERT_EQ(found.members.size(), object().size() - 1);
        EXPECT_EQ(found.members[0].key, QStringLiteral("k0"));
        EXPECT_EQ(found.members[0].lostBefore, 0);
        EXPECT_EQ(found.members[1].key, QStringLiteral("k2"));
        EXPECT_EQ(found.members[1].lostBefore, 1);
    }
}

TEST(StoreSalvage, ASectionRunsToTheNextLineAtItsIndent) {
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("a"), QJsonObject{{"1", "x"}, {"2", "y"}}},
                                  {QStringLiteral("b"), QJsonObject{{"3", "z"}}}})
            .toJson(QJsonDocument::Indented);
    const QByteArrayView a = StoreSalvage::section(bytes, 4, QStringLiteral("a"));
    EXPECT_TRUE(a.startsWith("    \"a\": {")) << a.toByteArray().constData();
    EXPECT_FALSE(a.contains("\"b\""));
    EXPECT_EQ(StoreSalvage::members(a, 8).members.size(), 2);
    EXPECT_EQ(StoreSalvage::members(StoreSalvage::section(bytes, 4, QStringLiteral("b")), 8).members.size(),
              1);
    EXPECT_TRUE(StoreSalvage::section(bytes, 4, QStringLiteral("c")).isEmpty());
    // Cut inside a section, it runs to the end.
    EXPECT_EQ(StoreSalvage::members(StoreSalvage::section(QByteArrayView(bytes).first(bytes.indexOf("\"2\"")),
                                                          4, QStringLiteral("a")),
                                    8)
                  .members.size(),
              1);
}

class KeepAsideTest : public test::HomeTest {};

// The damaged file keeps its place and its bytes; its second name is the same file. A salvage
// begun again over the same file (after a kill) keeps the copy it made, and another damaged file
// there in the same second takes a name of its own.
TEST_F(KeepAsideTest, TheDamagedFileGetsASecondNameAndStaysInPlace) {
    const QString path = home.path() + QStringLiteral("/proto-store.json");
    const auto damage = [&](const QByteArray& bytes) {
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    damage("{\"a\": [1,");
    const std::optional<QString> first = StoreSalvage::keepAside(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(StoreSalvage::keepAside(path), first) << "no second copy of the same file";
    damage("{\"b\": [2,");
    const std::optional<QString> second = StoreSalvage::keepAside(path);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    const std::pair<QString, QByteArray> kept[] = {{*first, "{\"a\": [1,"}, {*second, "{\"b\": [2,"}};
    for (const auto& [aside, bytes] : kept) {
        EXPECT_TRUE(QFileInfo(aside).fileName().startsWith(QStringLiteral("proto-store.broken-")))
            << aside.toStdString();
        EXPECT_TRUE(aside.endsWith(QStringLiteral(".json")));
        QFile copy(aside);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), bytes);
    }
    struct stat original {
    }, aside{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &original), 0);
    ASSERT_EQ(::stat(QFile::encodeName(*second).constData(), &aside), 0);
    EXPECT_EQ(original.st_ino, aside.st_ino) << "a hard link, so no copy can be torn";
    EXPECT_FALSE(StoreSalvage::keepAside(home.path()));
    EXPECT_FALSE(StoreSalvage::keepAside(home.path() + QStringLiteral("/missing.json")));
}

} // namespace
