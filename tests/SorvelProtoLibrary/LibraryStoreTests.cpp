// The library file: its exact form, the previous copy, salvage of damaged files and their copies.

#include "LibraryFixture.h"
#include "MeetingsLibrary.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/LibraryStore.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

namespace sorvel::proto {
namespace {

using test::LibraryTest;
using test::savedRecordJson;

// Joins ready-made JSON text into a library file without checking any of it, so a test can pass a
// record that is the number 17 or tombstones that are "5". The "graves" key is left out when no
// text is given. The result is not in the encoder's layout: records are separated by ", " and the
// list comes before the tombstones.
QByteArray document(const QList<QByteArray>& records, const QByteArray& graves = {}) {
    QByteArray json = "{\"items\": [" + records.join(", ") + "]";
    if (!graves.isEmpty()) json += ", \"graves\": " + graves;
    return json + "}";
}

// The day is id % 9 + 1, which stays between 1 and 9 so that the fixed zero before it still gives
// a valid date: id 8 becomes the 9th, id 9 the 1st again. The extra text is raw JSON and goes to
// savedRecordJson as it is.
QByteArray record(int id, const QString& extra = {}) {
    return savedRecordJson(id, QStringLiteral("2026-03-0%1T09:00:00Z").arg(id % 9 + 1), extra);
}

// Each case is a whole file with the outcome of one load: how many records and tombstones come
// back and how many copies are put aside. A list that is empty loads, while a list whose one
// record fails does not; otherwise a ruined library would look like a new one.
TEST_F(LibraryTest, SalvageKeepsWhatReadsAndCopiesTheRest) {
    const QByteArray twoGraves =
        R"([{"uuid": "A", "at": "2026-01-01T00:00:00Z"}, {"uuid": "B", "at": "2026-01-02T00:00:00Z"}])";
    // This record has every key the others have, but its one line lacks the shade. A line that
    // fails takes its whole record with it: the case expects one record of two.
    const QByteArray noShade =
        R"({"id": 9, "title": "t", "date": "2026-03-01T09:00:00Z", "duration": 1, "dropped": [],
        "turns": [{"voiceID": 0, "voiceName": "Ты", "text": "x", "time": "00:00"}]})";
    // 4000 brackets that never close. The load has to return with an unreadable result instead of
    // recursing until the stack runs out.
    QByteArray deep(4000, '[');
    // The tombstone count is compared when the file loads and not otherwise. Copies is 1 wherever
    // something failed to read and 0 where nothing was lost, as with nulls for optional keys: a
    // null there counts as a missing key, while a null for the required duration loses the record.
    struct Case {
        const char* what;
        QByteArray bytes;
        bool loads;
        int records;
        int graves;
        int copies;
    } const cases[] = {
        {"one record without a title",
         document({record(1), record(2), R"({"id": 3, "date": "2026-03-01T09:00:00Z",
            "duration": 1, "turns": [], "dropped": []})",
                   record(4)}),
         true, 3, 0, 1},
        {"every record without turns", document({R"({"id": 1, "title": "t", "date": "2026-03-01T09:00:00Z",
            "duration": 1, "dropped": []})"}),
         false, 0, 0, 1},
        {"no records, two tombstones", document({}, twoGraves), true, 0, 2, 0},
        {"tombstones that are a number", document({record(1)}, "5"), true, 1, 0, 1},
        {"a line without a shade", document({record(1), noShade}), true, 1, 0, 1},
        {"a screenshot second that is no number",
         document({record(1), record(2, R"("pendingShots": {"x": "a.png"})")}), true, 1, 0, 1},
        {"a change date with a fraction",
         document({record(1, R"("changedAt": "2026-03-01T09:00:00.250Z")"), record(2)}), true, 1, 0, 1},
        {"a null for a required key",
         document({record(1), record(2).replace("\"duration\": 65", "\"duration\": null")}), true, 1, 0, 1},
        {"a fraction for the id", document({record(1).replace("\"id\": 1", "\"id\": 1.5"), record(2)}), true,
         1, 0, 1},
        {"nulls for optional keys",
         document({record(1, R"("uuid": null, "summary": null, "processing": null)")}), true, 1, 0, 0},
        {"an empty file", QByteArray(), false, 0, 0, 1},
        {"not an object", "[]", false, 0, 0, 1},
        {"no items", R"({"graves": []})", false, 0, 0, 1},
        {"nested past any sane depth", deep, false, 0, 0, 1},
        {"bytes that are not UTF-8", document({record(1).replace("Привет", "\xff\xfe")}), false, 0, 0, 1},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case in a folder of its own, so the copies of one never count for another.
        const QString path = home.path() + QStringLiteral("/case%1/proto-library.json").arg(index++);
        // LibraryStore::fileURL follows this setting, so it has to change before the case's file
        // is written and loaded.
        UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.library.path"), path);
        writeLibrary(c.bytes);
        const LibraryStore::Read read = LibraryStore::load();
        const auto* loaded = std::get_if<LibraryStore::Loaded>(&read);
        EXPECT_EQ(loaded != nullptr, c.loads);
        if (loaded) {
            EXPECT_EQ(loaded->items.size(), c.records);
            // Tombstones that are absent and a list of none both count as 0 here, so this line
            // does not tell the two apart.
            EXPECT_EQ(loaded->graves.value_or(QList<SorvelLink::Grave>()).size(), c.graves);
        } else {
            ASSERT_TRUE(std::holds_alternative<LibraryStore::Unreadable>(read));
            // The limit holds for all unreadable cases, the 4000 brackets among them: the message
            // must not carry the damaged content along at full length.
            EXPECT_LE(std::get<LibraryStore::Unreadable>(read).message.size(), 120);
        }
        const QStringList copies = filesStartingWith(QStringLiteral("proto-library.broken-"));
        ASSERT_EQ(copies.size(), c.copies);
        if (!copies.isEmpty()) {
            QFile copy(folder() + QLatin1Char('/') + copies.front());
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), c.bytes) << "a copy, byte for byte";
            EXPECT_EQ(libraryBytes(), c.bytes) << "the damaged file itself stays";
        }
    }
}

// Fault mended: a file cut short, or with bytes in it damaged, read as no library at all, its
// whole records too. Every record that stands whole is read, exactly as written; the rest is
// named as far as it can be, and nothing is made up.
TEST_F(LibraryTest, ADamagedFileGivesBackEveryWholeRecordAndNamesTheOthers) {
    // Meeting N has the id 999 + N, so "Встреча 4" is record 1003. The expected ids and names
    // below rest on that.
    const LibraryStore::Saved meetings = test::meetingsLibrary(9, home.path() + QStringLiteral("/Recordings"));
    const QByteArray written = LibraryStore::encode(meetings);
    const QList<qsizetype> ends = test::recordEnds(written);
    ASSERT_EQ(ends.size(), 9);
    const qsizetype middle = written.size() / 2;
    // recordEnds gives the offset just past each record's closing bracket. The first middle bytes
    // hold a record whole when its end is at or before middle, hence the comparison with <=.
    const qsizetype wholeBeforeMiddle = std::count_if(ends.cbegin(), ends.cend(), [&](qsizetype end) { return end <= middle; });
    // Keeps the cut case meaningful: if the meetings changed so that fewer than three fitted in
    // the first half, the test would stop here.
    ASSERT_GE(wholeBeforeMiddle, 3);
    // The file stays valid JSON with two bad fields. Record 1003 gets a number for its title, so
    // its id is all there is to name it by, "#1003". Record 1005 gets text for its duration and
    // keeps the name "Встреча 6". The duration pattern runs on into the id line because the
    // duration alone does not pick out one record.
    QByteArray wrongTypes = written;
    wrongTypes.replace("\"title\": \"Встреча 4\"", "\"title\": 4");
    wrongTypes.replace("\"duration\": 600,\n      \"id\": 1005", "\"duration\": \"600\",\n      \"id\": 1005");
    // Zeros over the lines of the fourth record, as a disk's bad block leaves them.
    QByteArray zeroed = written;
    const qsizetype lines = zeroed.indexOf("Реплика 5 встречи 4");
    // 300 bytes are replaced by 300 zeros, so the file keeps its length and everything after the
    // block keeps its offset.
    zeroed.replace(lines, 300, QByteArray(300, '\0'));
    // Two whole records, then an item that is 100000 open brackets. The two are read, and the item
    // is listed as lost with an empty name, since it has neither a title nor an id. It is also not
    // marked as cut.
    QByteArray deepInList = written.left(ends[1]) + ",\n    " + QByteArray(100000, '[');
    // A line of the first record closed by a bracket of the wrong kind.
    QByteArray brokenInside = written;
    const QByteArray lineEnd = "\"Собеседник 1\"\n        },";
    // The first place this line end occurs is in the first record, so that is the one lost.
    // Reading has to find its way again after the wrong bracket, because records 1001 to 1008 are
    // all expected.
    brokenInside.replace(brokenInside.indexOf(lineEnd), lineEnd.size(), "\"Собеседник 1\"\n        ],");
    // Damage between records only, the records themselves whole.
    QByteArray between = written;
    // The two bytes go between the fifth record's closing bracket and its comma. All nine records
    // are read and none is lost, yet the document still counts as broken and is copied aside.
    between.insert(ends[4], "\x01\x02");

    // An empty read list stands for an unreadable file. The row "cut in the middle" starts out
    // empty too and gets its real expectations inside the loop.
    struct Case {
        const char* what;
        QByteArray bytes;
        // Ids of the records read, in file order; none for an unreadable file.
        QList<int> read;
        // What the lost records are named by, "title" (a cut one marked "…").
        QStringList lost;
    } const cases[] = {
        {"cut in the middle", written.left(middle), {}, {}},
        {"cut between two records", written.left(ends[4] + 1), {1000, 1001, 1002, 1003, 1004}, {}},
        {"emptied", QByteArray(), {}, {}},
        {"random bytes", test::noiseBytes(18323), {}, {}},
        {"random bytes behind the list's start", "{\n  \"items\": [\n    " + test::noiseBytes(9000, 7), {}, {}},
        {"records with fields of the wrong types", wrongTypes, {1000, 1001, 1002, 1004, 1006, 1007, 1008},
         {"#1003", "Встреча 6"}},
        {"a bad block in a record's lines", zeroed, {1000, 1001, 1002, 1004, 1005, 1006, 1007, 1008}, {"Встреча 4"}},
        {"nested past any depth inside the list", deepInList, {1000, 1001}, {""}},
        {"a bracket of the wrong kind inside a record", brokenInside,
         {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008}, {"Встреча 1"}},
        {"damaged bytes between records", between, {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008}, {}},
    };
    int index = 0;
    // Taken by value because the first case is filled in below, while the table itself is const.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        if (QByteArray(c.what) == "cut in the middle") {
            // With four whole records before the middle, the ids expected are 1000 to 1003 and the
            // lost one is "Встреча 5…", the dots marking it as cut.
            for (int i = 0; i < wholeBeforeMiddle; ++i)
                c.read.append(1000 + i);
            c.lost = {QStringLiteral("Встреча %1…").arg(wholeBeforeMiddle + 1)};
        }
        const QString path = home.path() + QStringLiteral("/damaged%1/proto-library.json").arg(index++);
        UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.library.path"), path);
        writeLibrary(c.bytes);
        const LibraryStore::Read read = LibraryStore::load();
        // This test of the empty list has to come after the step above, or the cut file would be
        // expected to be unreadable.
        if (c.read.isEmpty()) {
            EXPECT_TRUE(std::holds_alternative<LibraryStore::Unreadable>(read));
        } else {
            const auto* loaded = std::get_if<LibraryStore::Loaded>(&read);
            ASSERT_NE(loaded, nullptr);
            QList<int> ids;
            for (const LibraryStore::SavedItem& item : loaded->items) {
                ids.append(item.id);
                // Looked up by id and not by position: once a record is lost, those after it move
                // up in the loaded list.
                const auto original = std::find_if(meetings.items.cbegin(), meetings.items.cend(),
                                                   [&](const LibraryStore::SavedItem& kept) { return kept.id == item.id; });
                ASSERT_NE(original, meetings.items.cend());
                EXPECT_TRUE(item == *original) << "record " << item.id << " exactly as written";
            }
            EXPECT_EQ(ids, c.read);
            QStringList lost;
            for (const LibraryStore::LostRecord& record : loaded->lost) {
                // The title comes first, then the number, then an empty name, so "#1003" in the
                // table also states that no title could be read.
                lost.append(record.title ? *record.title : record.id ? QStringLiteral("#%1").arg(*record.id) : QString());
                if (record.cut) lost.last() += QStringLiteral("…");
                EXPECT_FALSE(record.failure.isEmpty());
            }
            EXPECT_EQ(lost, c.lost);
            // The file with wrong types is the one case here that is still valid JSON, so it loses
            // records without being a broken document. The reverse happens as well: a cut between
            // two records loses none and is broken.
            EXPECT_EQ(loaded->brokenDocument, c.bytes != wrongTypes);
        }
        const QStringList copies = filesStartingWith(QStringLiteral("proto-library.broken-"));
        ASSERT_EQ(copies.size(), 1) << "a damaged file is copied aside";
        EXPECT_EQ(test::readFile(folder() + QLatin1Char('/') + copies.front()), c.bytes);
        EXPECT_EQ(libraryBytes(), c.bytes) << "and stays as it was";
    }
}

// What a cut leaves is read at every place it may fall: the records wholly before it, as written,
// and at most the one it falls in named as cut. Run again with SORVEL_TEST_SEED=<seed>.
TEST_F(LibraryTest, ACutAnywhereKeepsExactlyTheRecordsBeforeIt) {
    // The folder is fixed and not the test's own, since the length of the path goes into the
    // encoded bytes and would move the places that a given seed cuts at.
    const LibraryStore::Saved meetings = test::meetingsLibrary(9, QStringLiteral("/data/Recordings"));
    const QByteArray written = LibraryStore::encode(meetings);
    const QList<qsizetype> ends = test::recordEnds(written);
    const quint32 seed = qEnvironmentVariableIsSet("SORVEL_TEST_SEED")
                             ? quint32(qEnvironmentVariableIntValue("SORVEL_TEST_SEED"))
                             : std::random_device{}();
    std::cout << "seed " << seed << std::endl;
    std::mt19937 random(seed);
    // Both ends are included. A cut at 0 leaves nothing and one at size - 1 drops the last byte,
    // so no round gets the complete file.
    std::uniform_int_distribution<qsizetype> place(0, written.size() - 1);
    for (int round = 0; round < 300; ++round) {
        const qsizetype cut = place(random);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", cut at " << cut);
        // The bytes are decoded directly, without a library file, so the 300 rounds need no
        // folders of their own.
        const LibraryStore::Decoded decoded = LibraryStore::decode(written.left(cut));
        const qsizetype whole = std::count_if(ends.cbegin(), ends.cend(), [&](qsizetype end) { return end <= cut; });
        // A start of the first record is not enough to load: until one record is whole, the file
        // is unreadable. There is no Loaded value to look into then, so the round ends here.
        if (whole == 0) {
            ASSERT_TRUE(std::holds_alternative<LibraryStore::Unreadable>(decoded.read));
            continue;
        }
        const auto& loaded = std::get<LibraryStore::Loaded>(decoded.read);
        ASSERT_EQ(loaded.items, meetings.items.mid(0, whole));
        // None is lost when the cut falls between records, for example right after a comma, and
        // one when it falls inside a record.
        ASSERT_LE(loaded.lost.size(), 1);
        for (const LibraryStore::LostRecord& lost : loaded.lost) {
            ASSERT_TRUE(lost.cut);
            // The index counts from 0, so it equals the number of whole records before it: with
            // four whole, the cut record has index 4 and is the fifth.
            ASSERT_EQ(lost.index, whole);
            // Named only by what stands whole: a number or text the cut shortened names nothing.
            ASSERT_TRUE(!lost.id || *lost.id == meetings.items[whole].id);
            ASSERT_TRUE(!lost.title || *lost.title == meetings.items[whole].title);
            ASSERT_TRUE(!lost.audioPath || *lost.audioPath == *meetings.items[whole].audioPath);
        }
    }
}

// Damage all through a file: each damaged record is left out on its own, whatever it holds, and
// the whole ones around them are read.
TEST_F(LibraryTest, DamageAllThroughAFileLeavesOutEachDamagedRecordAlone) {
    const LibraryStore::Saved two = test::meetingsLibrary(2, QStringLiteral("/data/Recordings"));
    const QByteArray written = LibraryStore::encode(two);
    // After the first record's comma, before the line the second begins on.
    const qsizetype second = test::recordEnds(written).first() + 1;
    QByteArray damage;
    // Records that never close: a bracket, a text, a list of them.
    const QByteArray damaged[] = {"{\"a\": [{\"b\": 1}, {", "{\"title\": \"x", "{\"id\": 7, \"c\": [[["};
    // 20000 of each kind. None of them closes, so a reader that searched to the end of the file
    // for every missing bracket would do work that grows with the square of their number.
    for (int i = 0; i < 60000; ++i)
        damage += "\n    " + damaged[i % 3] + ",";
    const QByteArray bytes = written.left(second) + damage + written.mid(second);
    const LibraryStore::Decoded decoded = LibraryStore::decode(bytes);
    const auto* loaded = std::get_if<LibraryStore::Loaded>(&decoded.read);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->items, two.items);
    ASSERT_EQ(loaded->lost.size(), 60000);
    // The third piece is the one with "id": 7. Its number is read although the list after it never
    // closes, and the entry's place shows that lost records come in file order.
    EXPECT_EQ(loaded->lost[2].id, 7);
    // The last damaged piece is open as well, but a whole record follows it. Being cut is about
    // the file ending inside a record, not about a bracket that is missing.
    EXPECT_FALSE(loaded->lost.last().cut);
    EXPECT_TRUE(decoded.damaged);
}

// Damaged records spread over a large library: what was kept stays in the file's order, each
// record with its own lines, and the lines of a record left out go with it.
TEST_F(LibraryTest, ALargeDamagedLibraryKeepsItsOrderAndLines) {
    const int count = 3000;
    // The first record, the last one and two neighbours at the middle: the places where an order
    // kept by position would slip most easily.
    const QList<int> damaged = {0, 1499, 1500, 2999};
    QList<QByteArray> records;
    // The misspelt key leaves valid JSON without the required title. Each intact record gets a
    // line text with its own id, so lines attached to the wrong record would show.
    for (int id = 0; id < count; ++id)
        records.append(damaged.contains(id)
                           ? record(id).replace("\"title\"", "\"titel\"")
                           : record(id).replace("Привет", QStringLiteral("Реплика %1").arg(id).toUtf8()));
    writeLibrary(document(records));
    // With linesAsStored the lines come in a list of their own beside the items, and lines[i]
    // belongs to items[i].
    const LibraryStore::Read read = LibraryStore::load({.linesAsStored = true});
    const auto* loaded = std::get_if<LibraryStore::Loaded>(&read);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->lost.size(), damaged.size());
    ASSERT_EQ(loaded->items.size(), count - damaged.size());
    ASSERT_EQ(loaded->lines.size(), loaded->items.size());
    int expected = 0;
    for (qsizetype i = 0; i < loaded->items.size(); ++i, ++expected) {
        // Steps over the ids left out, so that expected follows the file and i the loaded list.
        // Record 1498 is at position 1497, because record 0 is gone, and position 1498 holds
        // record 1501.
        while (damaged.contains(expected))
            ++expected;
        ASSERT_EQ(loaded->items[i].id, expected);
        ASSERT_EQ(loaded->lines[i].size(), 1u);
        const QString text = textOf(loaded->lines[i][0].text);
        ASSERT_EQ(text, QStringLiteral("Реплика %1").arg(expected));
        // The length is that of the QString, not of the UTF-8 bytes: "Реплика 7" counts 9
        // characters and takes 16 bytes.
        EXPECT_EQ(loaded->lines[i][0].characters, text.size());
        // A line refers to its speaker's name, and the name is looked up through the lines of the
        // same record.
        EXPECT_EQ(textOf(loaded->lines[i].name(loaded->lines[i][0].name)), QStringLiteral("Ты"));
    }
    // One copy for the whole file, however many records were lost; here there are four.
    EXPECT_EQ(filesStartingWith(QStringLiteral("proto-library.broken-")).size(), 1);

    // Nothing readable: the message names the first record.
    for (QByteArray& json : records)
        json.replace("\"title\"", "\"titel\"");
    writeLibrary(document(records));
    const LibraryStore::Read none = LibraryStore::load();
    ASSERT_TRUE(std::holds_alternative<LibraryStore::Unreadable>(none));
    EXPECT_TRUE(std::get<LibraryStore::Unreadable>(none).message.startsWith(
        QStringLiteral("keyNotFound at items[0]")))
        << std::get<LibraryStore::Unreadable>(none).message.toStdString();
}

// Compares the saved bytes themselves, since a load would accept other layouts too. A change to
// indentation, key order, escaping or date form shows up here even if the file still reads back.
TEST_F(LibraryTest, TheFileIsWrittenInItsExactForm) {
    LibraryStore::SavedItem item;
    item.id = 1000;
    item.uuid = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000F");
    item.title = QStringLiteral("План / итоги \"Q1\"");
    // The 800 milliseconds are there to be dropped. The file must say 09:41:07Z, where rounding
    // would give 09:41:08Z.
    item.date = QDateTime(QDate(2026, 3, 5), QTime(9, 41, 7, 800), Qt::UTC);
    item.duration = 303;
    item.audioPath = QStringLiteral("/data/Recordings/A/mixed.m4a");
    const QUuid person = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
    item.turns = {{100, QStringLiteral("Собеседник 1"), person, 0.72, QStringLiteral("Да\nнет"),
                   QStringLiteral("00:05")}};
    item.speakers =
        std::map<QString, QString>{{QStringLiteral("100"), person.toString(QUuid::WithoutBraces).toUpper()},
                                   {QStringLiteral("9"), QStringLiteral("X")}};
    // The map runs 5, 30, but the file is expected to list "30" before "5", because keys are
    // sorted as text. The speakers "100" and "9" are in that order for the same reason.
    item.pendingShots = std::map<int, QString>{{30, QStringLiteral("a.png")}, {5, QStringLiteral("b.png")}};
    item.pendingMarks = QList<int>{5, 30};
    // The tombstones are a list with nothing in it, not a missing one, and are therefore written
    // as "graves": [].
    LibraryStore::save({{item}, QList<SorvelLink::Grave>{}});
    const QByteArray bytes = libraryBytes();
    EXPECT_TRUE(
        bytes.startsWith("{\n  \"graves\": [],\n  \"items\": [\n    {\n      \"audioPath\": "
                         "\"/data/Recordings/A/mixed.m4a\",\n      \"date\": \"2026-03-05T09:41:07Z\""))
        << bytes.left(200).constData();
    EXPECT_TRUE(bytes.contains("\"title\": \"План / итоги \\\"Q1\\\"\""));
    EXPECT_TRUE(bytes.contains("\"text\": \"Да\\nнет\""));
    EXPECT_TRUE(bytes.contains("\"person\": \"6F9619FF-8B86-D011-B42D-00C04FC964FF\""));
    EXPECT_TRUE(
        bytes.contains("\"pendingShots\": {\n        \"30\": \"a.png\",\n        \"5\": \"b.png\"\n      }"));
    EXPECT_TRUE(bytes.contains("\"speakers\": {\n        \"100\""));
    // Optional fields without a value are left out of the file and not written as null.
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_FALSE(bytes.contains("\\/"));
    // The first save found no file in place, so there was nothing to turn into a previous copy.
    EXPECT_TRUE(filesStartingWith(QStringLiteral("proto-library.previous")).isEmpty());

    const auto read = LibraryStore::load();
    ASSERT_TRUE(std::holds_alternative<LibraryStore::Loaded>(read));
    LibraryStore::SavedItem expected = item;
    // Everything but the fraction of a second has to come back unchanged, so the expected record
    // differs from the saved one in its date alone.
    expected.date = QDateTime(QDate(2026, 3, 5), QTime(9, 41, 7), Qt::UTC);
    EXPECT_TRUE(std::get<LibraryStore::Loaded>(read).items.front() == expected) << "whole seconds come back";

    item.title = QStringLiteral("Второй");
    LibraryStore::save({{item}, std::nullopt});
    QFile previous(LibraryStore::previousCopyPath());
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    EXPECT_EQ(previous.readAll(), bytes) << "the previous copy is the file before the save";
    // Looks for names that begin with a dot beside the library, where a half-finished save would
    // leave its file.
    EXPECT_EQ(filesStartingWith(QStringLiteral(".")), QStringList()) << "no staging file is left";
}

TEST_F(LibraryTest, TheOverridePathIsUsedAsItIs) {
    UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.library.path"), QString());
    // With no path in the setting, the library lies in the storage's data directory under its
    // usual name.
    EXPECT_EQ(LibraryStore::fileURL(),
              storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/proto-library.json"));
    // The space inside the name and the one at its end both have to survive: the path is neither
    // trimmed nor encoded.
    const QString odd = home.path() + QStringLiteral("/elsewhere/my library.json ");
    UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.library.path"), odd);
    EXPECT_EQ(LibraryStore::fileURL(), odd);
    LibraryStore::save({{}, std::nullopt});
    // The second save is what creates the previous copy, as the first had no file to demote. The
    // copy lies beside the library but keeps its fixed name, whatever the library file is called.
    LibraryStore::save({{}, std::nullopt});
    EXPECT_TRUE(QFileInfo::exists(odd));
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/elsewhere/proto-library.previous.json")));
}

// The number 17 in the list is valid JSON but no record, so each load finds damage and puts a copy
// aside. Copies are told apart by the second they were made in, so two loads within one second
// share one.
TEST_F(LibraryTest, DamagedReadsOfOneSecondLeaveOneCopy) {
    writeLibrary(document({record(1), "17"}));
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    LibraryStore::load();
    LibraryStore::load();
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(filesStartingWith(QStringLiteral("proto-library.broken-")).size(), after == before ? 1 : 2);
}

TEST_F(LibraryTest, WithoutACopyADamagedFileIsUnreadable) {
    writeLibrary(document({record(1), "17"}));
    LibraryStore::Read read;
    {
        // Writing fails for as long as this object lives, so the load can read the file but cannot
        // put its copy aside. The inner block ends the failure before the result is checked.
        test::WriteFailure full;
        read = LibraryStore::load();
    }
    // Record 1 could be read, and with a copy made the file would load without the 17. When the
    // copy fails, the load gives up the whole list.
    EXPECT_TRUE(std::holds_alternative<LibraryStore::Unreadable>(read))
        << "the next save would drop the unreadable record for good";
}

// Fault mended: a named pipe in the library's place held the start for good; it reads as an
// unreadable library at once, and so does a folder.
TEST_F(LibraryTest, SomethingOtherThanAFileInTheLibrarysPlaceIsUnreadableAtOnce) {
    LibraryStore::Read read;
    // Opening a named pipe for reading normally waits for a writer, so the load has to look at
    // what is there before it opens it. The call tells whether the load came back.
    EXPECT_TRUE(test::returnsBesideAPipe(LibraryStore::fileURL(), [&] { read = LibraryStore::load(); }));
    ASSERT_TRUE(std::holds_alternative<LibraryStore::Unreadable>(read));
    EXPECT_EQ(std::get<LibraryStore::Unreadable>(read).message, QStringLiteral("на месте файла не обычный файл"));
    // The pipe is still in the library's place and has to go before a folder can be made under the
    // same path.
    ASSERT_TRUE(QFile::remove(LibraryStore::fileURL()));
    ASSERT_TRUE(QDir().mkpath(LibraryStore::fileURL()));
    EXPECT_TRUE(std::holds_alternative<LibraryStore::Unreadable>(LibraryStore::load()));
}

TEST_F(LibraryTest, UnreadableTombstonesAreCopiedAndJournalled) {
    writeLibrary(document({record(1)}, R"([{"uuid": 5}])"));
    const auto read = LibraryStore::load();
    const auto* loaded = std::get_if<LibraryStore::Loaded>(&read);
    ASSERT_NE(loaded, nullptr);
    // Lost tombstones have a flag of their own and do not stop the record from loading. The flag
    // matters because an empty list would otherwise read as nothing having been deleted.
    EXPECT_TRUE(loaded->gravesLost);
    EXPECT_EQ(filesStartingWith(QStringLiteral("proto-library.broken-")).size(), 1);
    QFile journal(Trace::filePath());
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(journal.readAll())
                    .contains(QStringLiteral("список удалённых записей не прочитался")));
}

// A large file of this application's form is read in slices cut between records at once; any
// file must read exactly as one parse of the whole reads it. The reference is the same document
// with every gap between records one space wider, which no slice cut matches.
TEST_F(LibraryTest, ALargeFileReadsAsOneParseOfItWould) {
    LibraryStore::Saved saved;
    QList<SorvelLink::Grave> graves;
    // Tombstones enough to hold the gap between two records many times over before the list.
    for (int i = 0; i < 20000; ++i)
        graves.append({QStringLiteral("GRAVE-%1").arg(i), QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC)});
    saved.graves = graves;
    for (int id = 0; id < 4000; ++id) {
        LibraryStore::SavedItem item;
        item.id = id;
        item.uuid = QStringLiteral("UUID-%1").arg(id);
        item.title = QStringLiteral("Запись %1").arg(id);
        item.date = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(id);
        item.duration = 60;
        item.audioPath = QStringLiteral("/data/%1.m4a").arg(id);
        for (int line = 0; line < 4; ++line)
            item.turns.append({line % 2 ? 100 : 0, line % 2 ? QStringLiteral("Собеседник 1") : QStringLiteral("Ты"),
                               std::nullopt, line % 2 ? 0.72 : 1.0,
                               QStringLiteral("Реплика %1 записи %2: обсуждаем сроки и план работ").arg(line).arg(id),
                               QStringLiteral("00:0%1").arg(line)});
        saved.items.append(std::move(item));
    }
    LibraryStore::save(saved);
    const QByteArray written = libraryBytes();
    // 4 << 20 is 4194304 bytes. If the records were made smaller, the test would stop here and not
    // go on with a file that is no longer large.
    ASSERT_GT(written.size(), 4 << 20);
    // The exact bytes the encoder puts between two records. The replacements below depend on them
    // and would change nothing if the layout were different.
    const QByteArray gap = "\n    },\n    {";

    QByteArray damaged = written;
    // Wrong types in the first and last keys of records all through the file, so that records
    // next to any cut are lost.
    for (int id = 0; id < 4000; id += 37) {
        damaged.replace(QStringLiteral("\"audioPath\": \"/data/%1.m4a\"").arg(id).toUtf8(), "\"audioPath\": 5");
        damaged.replace(QStringLiteral("\"uuid\": \"UUID-%1\"").arg(id + 1).toUtf8(), "\"uuid\": 5");
    }
    QByteArray notRecords = written;
    notRecords.replace(QByteArray("\n    {\n      \"audioPath\": \"/data/2000.m4a\""), "\n    7,\n    {\n      \"audioPath\": \"/data/2000.m4a\"");
    // Raw line feeds are no JSON inside a text: a gap there is no place to cut.
    QByteArray gapsInTexts = written;
    // The real gaps are widened first, so the gap's bytes are left in the titles and nowhere else.
    // In the other order the gaps put into the titles would be widened too.
    gapsInTexts.replace(gap, "\n    }, \n    {");
    for (int id = 0; id < 4000; id += 3)
        gapsInTexts.replace(QStringLiteral("\"Запись %1\"").arg(id).toUtf8(), "\"Запись" + gap + "\"");
    // The opposite mix: the real gaps stay as they are and a single title holds a false one.
    QByteArray gapInOneText = written;
    gapInOneText.replace(QStringLiteral("\"Запись 2000\"").toUtf8(), "\"Запись" + gap + "\"");
    QByteArray keyAfterList = written;
    keyAfterList.chop(2);
    keyAfterList += "\n  ],\n  \"zone\": 1\n}";
    // The key "items" now occurs twice, first with an empty list. The test does not say which list
    // counts, just that both ways of reading agree.
    QByteArray twoLists = written;
    twoLists.replace("\n  \"graves\": [", "\n  \"items\": [],\n  \"graves\": [");
    QByteArray cutShort = written.left(written.size() / 2);
    // Takes away the closing bracket of record 1999 and nothing else, so the next record begins
    // inside one that is still open.
    QByteArray bracketMissing = written;
    bracketMissing.replace(gap + "\n      \"audioPath\": \"/data/2000.m4a\"",
                           "\n    ,\n    {\n      \"audioPath\": \"/data/2000.m4a\"");

    struct Case {
        const char* what;
        QByteArray bytes;
    } const cases[] = {
        {"as written", written},
        {"records lost all through the file", damaged},
        {"a value that is no record among them", notRecords},
        {"line feeds inside texts", gapsInTexts},
        {"a line feed inside one text", gapInOneText},
        {"a key after the list", keyAfterList},
        {"two lists", twoLists},
        {"cut off halfway", cutShort},
        {"a record's bracket missing", bracketMissing},
    };
    // Stores the bytes as the library and loads them with their lines, so the lines can be
    // compared as well as the records.
    const auto loadBytes = [&](const QByteArray& bytes) {
        writeLibrary(bytes);
        return LibraryStore::load({.linesAsStored = true});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray reference = c.bytes;
        // The added space is plain JSON whitespace between records, so it changes the layout and
        // not the content.
        reference.replace(gap, "\n    }, \n    {");
        // The reference is read first and its copies are removed, so the copies counted later come
        // from the case's own bytes.
        const LibraryStore::Read expected = loadBytes(reference);
        for (const QString& copy : filesStartingWith(QStringLiteral("proto-library.broken-")))
            QFile::remove(folder() + QLatin1Char('/') + copy);
        const LibraryStore::Read read = loadBytes(c.bytes);
        // Both reads must have the same kind of result before either is taken apart; std::get
        // throws on the wrong kind.
        ASSERT_EQ(read.index(), expected.index());
        if (const auto* unreadable = std::get_if<LibraryStore::Unreadable>(&expected)) {
            EXPECT_EQ(std::get<LibraryStore::Unreadable>(read).message, unreadable->message);
        } else {
            const auto& want = std::get<LibraryStore::Loaded>(expected);
            const auto& got = std::get<LibraryStore::Loaded>(read);
            // A lost record's index counts from the start of the whole list, so slices read apart
            // have to be put on one common count before they are joined.
            EXPECT_EQ(got.lost, want.lost);
            EXPECT_EQ(got.gravesLost, want.gravesLost);
            EXPECT_EQ(got.brokenDocument, want.brokenDocument);
            EXPECT_TRUE(got.graves == want.graves);
            ASSERT_EQ(got.items.size(), want.items.size());
            ASSERT_EQ(got.lines.size(), want.lines.size());
            for (qsizetype i = 0; i < got.items.size(); ++i) {
                ASSERT_TRUE(got.items[i] == want.items[i]) << "record " << i;
                ASSERT_TRUE(LibraryStore::savedTurns(got.lines[i]) == LibraryStore::savedTurns(want.lines[i]))
                    << "lines of record " << i;
            }
        }
        const QStringList copies = filesStartingWith(QStringLiteral("proto-library.broken-"));
        // A copy is expected when the file is unreadable, lost a record or is broken as a
        // document. The unreadable case is tested first because the other two need a Loaded value.
        ASSERT_EQ(copies.size(), std::holds_alternative<LibraryStore::Unreadable>(expected) ||
                                         !std::get<LibraryStore::Loaded>(expected).lost.isEmpty() ||
                                         std::get<LibraryStore::Loaded>(expected).brokenDocument
                                     ? 1
                                     : 0);
        if (!copies.isEmpty()) {
            QFile copy(folder() + QLatin1Char('/') + copies.front());
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), c.bytes) << "a copy, byte for byte";
            QFile::remove(folder() + QLatin1Char('/') + copies.front());
        }
    }
}

} // namespace
} // namespace sorvel::proto
