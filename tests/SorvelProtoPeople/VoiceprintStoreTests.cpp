#include "PeopleFixture.h"
#include "SorvelStorage/JsonCodec.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using test::PeopleTest;
using test::readBytes;

using VoiceprintStoreTest = PeopleTest;

void writeClip(const QString& name, qint64 bytes) {
    QDir().mkpath(PeopleTest::dataFile(QStringLiteral("Voices")));
    QFile file(PeopleTest::dataFile(QStringLiteral("Voices/") + name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

TEST_F(VoiceprintStoreTest, TheFileKeepsItsFormatAndLeavesAbsentFieldsOut) {
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    Voiceprints::shared().remember(anna, 42, {{0.6f, 0.8f}, 3.5, QStringLiteral("A.caf"), 0.9, 20.25});
    const auto document = nlohmann::json::parse(dataBytes(Voiceprints::fileName).toStdString());
    ASSERT_EQ(document.size(), 1u);
    const auto& print = document[0];
    EXPECT_EQ(print["name"], "Анна");
    EXPECT_EQ(print["person"], json::uuidText(anna.id).toStdString());
    EXPECT_EQ(print["fromItem"], 42);
    EXPECT_EQ(print["clip"], "A.caf");
    EXPECT_EQ(print["at"], 3.5);
    EXPECT_EQ(print["seconds"], 20.25);
    // Seconds since the first moment of 2001 in UTC.
    const double since2001 = print["updated"].get<double>();
    EXPECT_NEAR(since2001, double(QDateTime::currentSecsSinceEpoch() - 978307200), 5);
    EXPECT_NEAR(print["vector"][0].get<double>(), 0.6, 1e-7);
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · голоса: запомнил «Анна» (%1) - образцов 1, всего 1")
                                       .arg(People::shortID(anna.id))));

    // Optional fields absent on read stay absent, and a relaunch reads everything back.
    writeData(Voiceprints::fileName,
              QStringLiteral(R"([{"name":"Старый","vector":%1,"fromItem":7,"updated":12.5,"extra":1}])")
                  .arg(axisJson(0))
                  .toUtf8());
    Voiceprints again;
    ASSERT_EQ(again.prints().size(), 1u);
    EXPECT_EQ(again.prints()[0].person, std::nullopt);
    EXPECT_EQ(again.prints()[0].clip, std::nullopt);
    EXPECT_EQ(again.prints()[0].at, std::nullopt);
    EXPECT_EQ(again.prints()[0].updated, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 12, 500), Qt::UTC));
    const auto encoded = nlohmann::json::parse(Voiceprints::encode(again.prints())->toStdString());
    EXPECT_FALSE(encoded[0].contains("person"));
    EXPECT_FALSE(encoded[0].contains("clip"));
    EXPECT_FALSE(encoded[0].contains("seconds"));
}

TEST_F(VoiceprintStoreTest, ABadFileIsSetAsideAndANonFiniteVectorIsNeverWritten) {
    // The bad file is met as the shared prints are first made.
    if (!test::inAProcessOfItsOwn()) return;
    writeData(Voiceprints::fileName, R"([{"name":"Без даты","vector":[1,0],"fromItem":7}])");
    Voiceprints& prints = Voiceprints::shared();
    EXPECT_TRUE(prints.prints().empty());
    ASSERT_EQ(dataFilesStartingWith(QStringLiteral("proto-voices.broken-")).size(), 1);

    // Fault mended: a print the file cannot carry stayed in the list, so this save and every
    // later one failed and new prints were never stored. It goes; the rest are written.
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    prints.remember(anna, 1, {axis(0), 0, std::nullopt, 1, 10});
    const QByteArray good = dataBytes(Voiceprints::fileName);
    std::vector<float> broken = axis(1);
    broken[0] = std::numeric_limits<float>::quiet_NaN();
    prints.remember(anna, 2, {broken, 0, std::nullopt, 1, 10});
    EXPECT_EQ(dataBytes(Voiceprints::fileName), good);
    EXPECT_NE(Voiceprints::encode(prints.prints()), std::nullopt);
    EXPECT_TRUE(journal().contains("ОТКАЗ · голоса: в образце не число - образец не сохранён"));
    prints.remember(anna, 3, {axis(2), 0, std::nullopt, 1, 10});
    ASSERT_EQ(Voiceprints::decode(dataBytes(Voiceprints::fileName)).size(), 2u);
}

// Fault mended: 1e39 reads as a float's infinity, and from then on every save failed in silence
// and the file was never set aside. A print the model could not have made (a value that is not
// finite, a vector not of the model's length) is left out when reading, once in the journal; the
// rest are kept and later prints are saved.
TEST_F(VoiceprintStoreTest, APrintTheModelCouldNotHaveMadeIsLeftOutWhenReading) {
    const QString good = QStringLiteral(R"({"name":"Б","vector":%1,"fromItem":2,"updated":1})").arg(axisJson(1));
    const struct {
        const char* name;
        QString print;
    } cases[] = {
        {"beyond a float", QStringLiteral(R"({"name":"A","vector":[1e39],"fromItem":1,"updated":1})")},
        {"beyond a float at the model's length",
         QStringLiteral(R"({"name":"A","vector":%1,"fromItem":1,"updated":1})")
             .arg(axisJson(0).replace(QStringLiteral("[1,"), QStringLiteral("[1e39,")))},
        {"too short", QStringLiteral(R"({"name":"A","vector":[1,0],"fromItem":1,"updated":1})")},
        {"empty", QStringLiteral(R"({"name":"A","vector":[],"fromItem":1,"updated":1})")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const QByteArray file = (QLatin1Char('[') + row.print + QLatin1Char(',') + good + QLatin1Char(']')).toUtf8();
        std::size_t refused = 0;
        const std::vector<Voiceprints::Print> read = Voiceprints::decode(file, &refused);
        EXPECT_EQ(refused, 1u);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].name, "Б");

        writeData(Voiceprints::fileName, file);
        newJournal();
        Voiceprints store;
        ASSERT_EQ(store.prints().size(), 1u);
        EXPECT_EQ(newJournal(), QStringList{"ОТКАЗ · голоса: пропустил образцов с негодным вектором: 1"});
        const Person vera = People::shared().add(QStringLiteral("Вера"));
        store.remember(vera, 3, {axis(2), 0, std::nullopt, 1, 10});
        const std::vector<Voiceprints::Print> saved = Voiceprints::decode(dataBytes(Voiceprints::fileName));
        ASSERT_EQ(saved.size(), 2u);
        EXPECT_EQ(saved[1].name, "Вера");
        EXPECT_TRUE(dataFilesStartingWith(QStringLiteral("proto-voices.broken-")).isEmpty());
    }
}

TEST_F(VoiceprintStoreTest, RememberingKeepsFivePrintsAPersonOnePerRecord) {
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    Voiceprints& prints = Voiceprints::shared();
    for (int item = 1; item <= 5; ++item) {
        writeClip(QStringLiteral("%1.caf").arg(item), 10);
        prints.remember(anna, item, {axis(item), 0, QStringLiteral("%1.caf").arg(item), 1, 10});
    }
    // The same record again replaces its print in place, and its old clip goes.
    writeClip(QStringLiteral("3b.caf"), 10);
    prints.remember(anna, 3, {axis(0), 0, QStringLiteral("3b.caf"), 1, 10});
    ASSERT_EQ(prints.prints().size(), 5u);
    EXPECT_EQ(prints.prints()[2].clip, QStringLiteral("3b.caf"));
    EXPECT_EQ(prints.prints()[2].vector, axis(0));
    // A sixth record: the oldest print and its clip go.
    prints.remember(anna, 6, {axis(6), 0, std::nullopt, 1, 10});
    ASSERT_EQ(prints.prints().size(), 5u);
    EXPECT_EQ(prints.prints()[0].fromItem, 2);
    EXPECT_TRUE(journal().last().endsWith("образцов 5, всего 5"));
}

// Fault mended: a print holding a NaN evicted the oldest good print (or replaced the record's
// own) and deleted its clip, and only the save then dropped the bad one, so the person lost a
// print. It is refused before anything gives way; the file and every good clip stay.
TEST_F(VoiceprintStoreTest, APrintTheFileCannotCarryEvictsAndReplacesNothing) {
    const struct {
        const char* name;
        qint64 item;
    } cases[] = {{"a sixth record", 6}, {"the same record again", 3}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Voiceprints prints;
        prints.forgetAll();
        const Person anna = People::shared().add(QStringLiteral("Анна"));
        // Clips named as the store names them, the only ones it deletes.
        const auto clip = [](int n) { return QStringLiteral("0000000%1-0000-0000-0000-000000000000.caf").arg(n); };
        for (int item = 1; item <= 5; ++item) {
            writeClip(clip(item), 10);
            prints.remember(anna, item, {axis(item), 0, clip(item), 1, 10});
        }
        const QByteArray before = dataBytes(Voiceprints::fileName);
        const std::vector<Voiceprints::Print> held = prints.prints();
        writeClip(clip(9), 10);
        std::vector<float> broken = axis(7);
        broken[3] = std::numeric_limits<float>::quiet_NaN();

        EXPECT_FALSE(prints.remember(anna, row.item, {broken, 0, clip(9), 1, 10}));
        EXPECT_EQ(prints.prints(), held);
        EXPECT_EQ(dataBytes(Voiceprints::fileName), before);
        for (int item = 1; item <= 5; ++item)
            EXPECT_TRUE(QFile::exists(dataFile(QStringLiteral("Voices/") + clip(item)))) << item;
        EXPECT_FALSE(QFile::exists(dataFile(QStringLiteral("Voices/") + clip(9)))) << "its own clip belongs to nothing";
        EXPECT_TRUE(journal().contains("ОТКАЗ · голоса: в образце не число - образец не сохранён"));
    }
}

TEST_F(VoiceprintStoreTest, APersonOfSevenLosesOnlyOneAtTheNextRemember) {
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    for (int item = 1; item <= 7; ++item)
        seedPrint(anna, item, axis(0));
    Voiceprints::shared().remember(anna, 8, {axis(1), 0, std::nullopt, 1, 10});
    EXPECT_EQ(Voiceprints::shared().prints().size(), 7u);
}

TEST_F(VoiceprintStoreTest, EditsOfPrintsAndTheSweepOfOrphanedClips) {
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    const Person boris = People::shared().add(QStringLiteral("Борис"));
    Voiceprints& prints = Voiceprints::shared();
    seedPrint(anna, 1, axis(0), QStringLiteral("11111111-1111-1111-1111-111111111111.caf"));
    seedPrint(anna, 2, axis(0));
    for (int i = 0; i < 9; ++i)
        writeClip(QStringLiteral("%1-0000-0000-0000-000000000000.caf").arg(i, 8, 10, QLatin1Char('0')), 300 * 1024);
    writeClip(QStringLiteral("11111111-1111-1111-1111-111111111111.caf"), 10);
    writeClip(QStringLiteral("notes.txt"), 10);
    newJournal();

    prints.move(9, anna, boris);
    EXPECT_TRUE(newJournal().isEmpty());
    prints.move(2, anna, boris);
    EXPECT_EQ(prints.prints()[1].person, boris.id);
    EXPECT_EQ(prints.prints()[1].name, QStringLiteral("Борис"));
    prints.attach(anna.id, QStringLiteral("Борис"), 2);
    EXPECT_EQ(prints.prints()[1].person, boris.id);

    prints.sweepClips();
    EXPECT_EQ(newJournal().last(), QStringLiteral("действие · голоса: убрал ничейных отрезков 9, это 2 МБ"));
    EXPECT_TRUE(QFile::exists(dataFile(QStringLiteral("Voices/11111111-1111-1111-1111-111111111111.caf"))));
    EXPECT_TRUE(QFile::exists(dataFile(QStringLiteral("Voices/notes.txt"))));

    EXPECT_EQ(prints.collected(anna.id), (Voiceprints::Collected{false, 20, 1}));
    EXPECT_EQ(prints.forgetAll(), std::nullopt);
    EXPECT_TRUE(Voiceprints::decode(dataBytes(Voiceprints::fileName)).empty()) << "an empty file in its place";
    EXPECT_FALSE(QFile::exists(dataFile(QStringLiteral("Voices/11111111-1111-1111-1111-111111111111.caf"))));
}

TEST_F(VoiceprintStoreTest, CollectedSaysWhenThereIsEnoughForSureRecognition) {
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    struct Case {
        std::vector<std::pair<int, double>> prints;
        Voiceprints::Collected expected;
    };
    const std::vector<Case> cases{
        {{{1, 20}, {2, 15}}, {true, 35, 2}},
        {{{1, 35}}, {false, 35, 1}},
        {{{1, 10}, {2, 10}, {3, 9.5}}, {false, 29.5, 3}},
        {{}, {false, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<Voiceprints::Print> list;
        for (const auto& [item, seconds] : c.prints)
            list.push_back({anna.name, anna.id, axis(0), item, std::nullopt, std::nullopt, seconds, {}});
        Voiceprints::shared().setPrints(list);
        EXPECT_EQ(Voiceprints::shared().collected(anna.id), c.expected);
    }
}

} // namespace
