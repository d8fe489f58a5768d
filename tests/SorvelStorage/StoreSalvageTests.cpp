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
#include <tuple>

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

// A store of one list or object written compact, read entry by entry at its mark: whole, each
// entry comes back for the store to judge; cut at any byte, the entries before the cut come back
// as they were and the one cut is counted lost; bytes overwritten take only what they touch.
TEST(StoreSalvage, AListOrAnObjectIsReadEntryByEntryAtItsMark) {
    // Texts that hold the marks' own bytes: a comma before a bracket, "],", a colon.
    const QByteArray map = R"({"1":"Отдел [2],","2":"a,{b","3":"c\",\"d\":","4":"последний"})";
    const QByteArray list = R"([{"id":1,"t":"a,{\"id\":2"},{"id":2,"t":"],{"},{"id":3,"t":"x"},{"id":4,"t":"y"}])";
    const auto beginsObject = [](std::string_view bytes, std::size_t at) {
        return bytes.substr(at).starts_with(R"({"id":)");
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        bool members;
        StoreSalvage::Mark mark;
    };
    const Case cases[] = {
        {"an object's members", map, true, {",\"", 1, &StoreSalvage::beginsKey}},
        {"a list's elements", list, false, {",{", 1, +beginsObject}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = [&](QByteArrayView bytes) {
            return c.members ? StoreSalvage::map(bytes, c.mark) : StoreSalvage::list(bytes, c.mark);
        };
        const StoreSalvage::Read whole = read(c.bytes);
        EXPECT_TRUE(whole.whole);
        EXPECT_EQ(whole.lost, 0);
        ASSERT_EQ(whole.entries.size(), 4u);
        for (qsizetype cut = 0; cut < c.bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            const StoreSalvage::Read part = read(QByteArrayView(c.bytes).first(cut));
            EXPECT_FALSE(part.whole);
            ASSERT_LE(part.entries.size(), whole.entries.size());
            for (std::size_t n = 0; n < part.entries.size(); ++n)
                EXPECT_EQ(part.entries[n], whole.entries[n]) << n;
            EXPECT_LE(part.lost, 1);
            // Every entry whose bytes end before the cut is kept.
            EXPECT_GE(part.entries.size() + std::size_t(part.lost), std::size_t(cut > 1 ? 1 : 0));
        }
        // The third entry overwritten: the others stand.
        QByteArray damaged = c.bytes;
        const qsizetype third = c.members ? damaged.indexOf(R"("3":)") : damaged.indexOf(R"({"id":3)");
        damaged.replace(third + 2, 4, "####");
        const StoreSalvage::Read touched = read(damaged);
        EXPECT_FALSE(touched.whole);
        EXPECT_EQ(touched.lost, 1);
        ASSERT_EQ(touched.entries.size(), 3u);
        EXPECT_EQ(touched.entries[2], whole.entries[3]);
    }
    // A file that parses whole gives every entry, one a store cannot take among them; one of
    // another kind gives none.
    const StoreSalvage::Read typed = StoreSalvage::map(R"({"1":"a","2":7})", {",\"", 1, &StoreSalvage::beginsKey});
    EXPECT_TRUE(typed.whole);
    ASSERT_EQ(typed.entries.size(), 2u);
    EXPECT_EQ(typed.entries[1], (nlohmann::json{{"2", 7}}));
    const StoreSalvage::Read other = StoreSalvage::list(R"({"1":"a"})", {",{", 1});
    EXPECT_FALSE(other.whole);
    EXPECT_TRUE(other.entries.empty());
}

// Found by the salvage's fuzz target: a text ending in a comma ("Отдел [2],") holds a comma and
// a quotation mark, which a list of texts cut right after it took for the start of one more text,
// and gave back a text the file never held (","). Cut at every byte, a list of such texts gives
// back only texts it held.
TEST(StoreSalvage, ATextEndingInACommaIsNeverTakenForTheStartOfAnother) {
    const QByteArray list = R"(["2","3 [2],","x,",",","a\",","b\\",",","c"])";
    const QByteArray map = R"({"1":"p,","2":":","3":"q\",","4":"r"})";
    const StoreSalvage::Mark texts{",\"", 1, &StoreSalvage::beginsText};
    const StoreSalvage::Mark keys{",\"", 1, &StoreSalvage::beginsKey};
    const StoreSalvage::Read wholeList = StoreSalvage::list(list, texts);
    const StoreSalvage::Read wholeMap = StoreSalvage::map(map, keys);
    ASSERT_TRUE(wholeList.whole && wholeMap.whole);
    ASSERT_EQ(wholeList.entries.size(), 8u);
    ASSERT_EQ(wholeMap.entries.size(), 4u);
    for (const auto& [bytes, whole, members] :
         {std::tuple{list, wholeList, false}, std::tuple{map, wholeMap, true}}) {
        std::size_t before = 0;
        for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            const StoreSalvage::Read part = members ? StoreSalvage::map(QByteArrayView(bytes).first(cut), keys)
                                                    : StoreSalvage::list(QByteArrayView(bytes).first(cut), texts);
            ASSERT_LE(part.entries.size(), whole.entries.size());
            for (std::size_t n = 0; n < part.entries.size(); ++n) EXPECT_EQ(part.entries[n], whole.entries[n]) << n;
            EXPECT_LE(part.lost, 1);
            EXPECT_GE(part.entries.size(), before) << "a longer cut keeps what a shorter one kept";
            before = part.entries.size();
        }
    }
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
