/*
 * Checks the people directory against real files in a home of its own: what it writes, what it
 * saves from a damaged file, how it edits, merges and splits people, and how data keyed by names
 * moves to ids. Tests change the shared directory, then look at the JSON file, the journal, the
 * voiceprints, the library or the pictures to see that the change arrived there. A restart is
 * imitated by a second People object or by reopen() on the shared one. Files written by hand must
 * be in place before the store that reads them is opened.
 */
#include "PeopleFixture.h"
#include "SorvelProto/People/PeopleFile.h"
#include "SorvelProto/People/PeopleHooks.h"
#include "SorvelProto/People/Projects.h"
#include "SorvelProto/People/SpeakerFaces.h"
#include "SorvelProto/Services/StoreDamage.h"
#include "SorvelStorage/JsonCodec.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using test::PeopleTest;
using test::readBytes;

// parse throws on malformed bytes, so an absent or broken file fails the test here rather than
// giving an empty document.
nlohmann::json fileJson(const QString& name) {
    return nlohmann::json::parse(PeopleTest::dataBytes(name).toStdString());
}

TEST_F(PeopleTest, TheFileCarriesPeopleRolesAndHiddenVoicesAsWritten) {
    People& people = People::shared();
    // The padding and the line break are there to be trimmed: the file is expected to hold just
    // «Анна».
    const Person anna = people.add(QStringLiteral("  Анна \n"));
    const Person boris = people.add(QStringLiteral("Борис"));
    people.setTelemost(QStringLiteral("anna.k"), anna.id);
    people.add(QStringLiteral("Lead"), QStringLiteral("Alpha"), anna);
    // Hidden voices form a set of «recording:voice» keys. Hiding 12:3 twice leaves one key in the
    // file, yet each call writes its own journal line, hence the count of 2 below.
    people.hide(12, voice(3, QStringLiteral("Собеседник 3")), true);
    people.hide(12, voice(3, QStringLiteral("Собеседник 3")), true);

    const nlohmann::json document = fileJson(People::fileName);
    ASSERT_EQ(document["list"].size(), 2u);
    EXPECT_EQ(document["list"][0]["id"], json::uuidText(anna.id).toStdString());
    // Comparing the id with its own upper-case form pins the letter case in the file, which the
    // picture keys rely on as well.
    EXPECT_EQ(QString::fromStdString(document["list"][0]["id"].get<std::string>()),
              QString::fromStdString(document["list"][0]["id"].get<std::string>()).toUpper());
    EXPECT_EQ(document["list"][0]["name"], "Анна");
    EXPECT_EQ(document["list"][0]["telemost"], "anna.k");
    // A person without a call name gets no key at all, neither null nor an empty string.
    EXPECT_FALSE(document["list"][1].contains("telemost"));
    // Roles are one flat array in which an id is followed by that person's list of roles. Борис
    // has none, so his id does not appear.
    EXPECT_EQ(document["roles"], nlohmann::json::parse(
                                     "[\"" + json::uuidText(anna.id).toStdString() +
                                     "\",[{\"title\":\"Lead\",\"project\":\"Alpha\"}]]"));
    EXPECT_EQ(document["hidden"], nlohmann::json::parse("[\"12:3\"]"));
    EXPECT_FALSE(dataBytes(People::fileName).contains('\n'));

    const QStringList lines = journal();
    EXPECT_TRUE(lines.contains(QStringLiteral("действие · люди: завёл «Анна» (%1)").arg(People::shortID(anna.id))));
    EXPECT_EQ(lines.count("действие · спикеры: голос 12:3 убран из списков"), 2);

    // A relaunch reads the same back.
    People again;
    // A second object shares no memory with the first, so equal contents can only have come
    // through the file.
    EXPECT_EQ(again.list(), people.list());
    EXPECT_EQ(again.roles(), people.roles());
    EXPECT_EQ(again.hidden(), people.hidden());
    EXPECT_EQ(again.telemost(again.list()[1]), std::nullopt);
    (void)boris;
}

TEST_F(PeopleTest, AFileWithoutHiddenLoadsAndIsWrittenBackWithIt) {
    const QString id = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // This file has no "hidden" key and an empty "telemost"; both must load without being taken
    // for damage.
    writeData(People::fileName, QStringLiteral("{\"list\":[{\"id\":\"%1\",\"name\":\"Вера\",\"telemost\":\"\"}],\"roles\":[]}")
                                    .arg(id)
                                    .toUtf8());
    People::shared().reopen(); // as the next start reads it
    People& people = People::shared();
    ASSERT_EQ(people.list().size(), 1);
    EXPECT_TRUE(people.hidden().isEmpty());
    // A stored empty call name falls back to the call passports.
    PeopleHooks::shared().passports = [id] { return std::map<QString, QUuid>{{QStringLiteral("vera.m"), QUuid::fromString(id)}}; };
    EXPECT_EQ(people.telemost(people.list()[0]), QStringLiteral("vera.m"));
    people.persist();
    EXPECT_EQ(fileJson(People::fileName)["hidden"], nlohmann::json::array());
    // The name found through the passports is only an answer to the lookup. Writing back keeps the
    // stored empty string and does not replace it with vera.m.
    EXPECT_EQ(fileJson(People::fileName)["list"][0]["telemost"], "");
}

// Fault mended: a damaged people file was set aside whole and in silence, so «Анна» came back as
// «Собеседник 1». Every entry that still reads is kept, the damaged copy lies beside the file,
// and the window is told once where.
TEST_F(PeopleTest, ADamagedFileKeepsWhatStillReadsSetsACopyAsideAndIsToldOnce) {
    const QByteArray anna = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    const QByteArray boris = "7A9619FF-8B86-D011-B42D-00C04FC964FF";
    // The order of the keys decides what a cut costs: hidden comes first, then the list, then the
    // roles, so a cut inside the list spares the hidden voices and loses the roles.
    const QByteArray whole = R"({"hidden":["12:3","14:1"],"list":[{"id":")" + anna +
                             R"(","name":"Анна","telemost":"anna.k"},{"id":")" + boris +
                             R"(","name":"Борис"}],"roles":[")" + anna +
                             R"(",[{"project":"Alpha","title":"Lead"}],")" + boris +
                             R"(",[{"project":"Beta","title":"QA"}]]})";
    // The overwriting keeps the length, so everything behind the damaged bytes stays where it was.
    // The 20 zero bytes cover the entry's opening {"id":" (7 bytes) and the first 13 characters of
    // the id. Anna leaves the list, but her roles further on are untouched, which is why this case
    // still expects roles for 2 ids.
    QByteArray overwritten = whole;
    // Anna's entry and the first hidden key's end overwritten in place.
    overwritten.replace(overwritten.indexOf("{\"id\":\"" + anna), 20, QByteArray(20, '\0'));
    // The three bytes replaced are the quote, comma and quote between the keys. 12:3 and 14:1
    // thereby run together into one string that is not valid UTF-8, so neither survives and the
    // case expects no hidden voices.
    overwritten.replace(overwritten.indexOf("\",\"14:1"), 3, "\xff\xfe\xfd");
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList people;
        // Counts the ids that have roles, not the single roles.
        int roles;
        QStringList hidden;
    };
    // Each case pairs damaged bytes with what must be left of them. An entry that lacks a real id
    // or a name is dropped alone, and its neighbours stay. A missing "roles" key counts as damage
    // too, unlike a missing "hidden".
    const std::vector<Case> cases{
        {"cut inside the second person", whole.left(whole.indexOf("Борис")), {QStringLiteral("Анна")}, 0,
         {QStringLiteral("12:3"), QStringLiteral("14:1")}},
        {"bytes overwritten", overwritten, {QStringLiteral("Борис")}, 2, {}},
        {"a person without a real id", R"({"list":[{"id":"not-a-uuid","name":"Вера"},{"id":")" + boris +
                                           R"(","name":"Борис"}],"roles":[]})",
         {QStringLiteral("Борис")}, 0, {}},
        {"no name", R"({"list":[{"id":")" + anna + R"("}],"roles":[]})", {}, 0, {}},
        {"roles without their list", R"({"list":[],"roles":[")" + anna + R"("]})", {}, 0, {}},
        {"no roles", R"({"list":[]})", {}, 0, {}},
        {"not json", "not json", {}, 0, {}},
    };
    QStringList told;
    // The sink writes into a local list by reference, so it has to be cleared before the test
    // ends. The zero delay lets a single processEvents deliver the notice.
    StoreDamage::setSink(
        [&](const QList<StoreDamage::Told>& batch) {
            for (const StoreDamage::Told& one : batch) told.append(one.title + QLatin1Char('|') + one.detail);
        },
        std::chrono::milliseconds(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        // The prefix matches the people file as well as the copy set aside by the case before.
        // Both must go, because every case expects exactly one copy.
        for (const QString& file : dataFilesStartingWith(QStringLiteral("proto-people")))
            QFile::remove(dataFile(file));
        writeData(People::fileName, c.bytes);
        // A print that a migration would make a person of.
        writeData(Voiceprints::fileName,
                  QStringLiteral(R"([{"name":"Анна","vector":%1,"fromItem":5,"updated":0}])").arg(axisJson(0)).toUtf8());
        // Held by pointer so that it can be destroyed before the relaunch below reads the file.
        auto people = std::make_unique<People>();
        // Told on the event loop's next turn.
        QCoreApplication::processEvents();
        QStringList names;
        for (const Person& person : people->list())
            names.append(person.name);
        // The print of «Анна» is the bait. If a damaged file were treated like an absent one,
        // migration would make her a person, and «not json», which expects nobody, would show it.
        EXPECT_EQ(names, c.people) << "what still reads, and nothing migrated over it";
        EXPECT_EQ(int(people->roles().size()), c.roles);
        // The set has no order to rely on, so the keys are sorted before they are compared.
        QStringList hidden(people->hidden().cbegin(), people->hidden().cend());
        hidden.sort();
        EXPECT_EQ(hidden, c.hidden);
        const QStringList aside = dataFilesStartingWith(QStringLiteral("proto-people.broken-"));
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readBytes(dataFile(aside[0])), c.bytes) << "the copy holds what the file held";
        ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
        // The number in the notice is that of the people kept: 1 for the cut file, 0 for «not
        // json».
        EXPECT_TRUE(told[0].startsWith(
            QStringLiteral("Список людей был повреждён|Всё, что удалось прочитать, перенёс (людей: %1").arg(c.people.size())))
            << told[0].toStdString();
        EXPECT_TRUE(told[0].endsWith(QStringLiteral("). Повреждённый файл сохранён: ") + dataFile(aside[0])))
            << told[0].toStdString();
        // The file now holds what was kept, and a relaunch reads it whole and says nothing.
        people.reset();
        QFile::remove(dataFile(Voiceprints::fileName));
        People again;
        QCoreApplication::processEvents();
        EXPECT_EQ(again.list().size(), c.people.size());
        EXPECT_EQ(int(again.roles().size()), c.roles);
        // told is not cleared between the two starts, so a size still at 1 means the second one
        // was silent.
        EXPECT_EQ(told.size(), 1);
        EXPECT_EQ(dataFilesStartingWith(QStringLiteral("proto-people.broken-")).size(), 1);
        // The next change writes over the kept file; the copy stays.
        again.add(QStringLiteral("Вика"));
        EXPECT_EQ(readBytes(dataFile(aside[0])), c.bytes);
    }
    StoreDamage::clearSink();
    EXPECT_TRUE(journal().join('\n').contains("ОТКАЗ · люди: файл proto-people.json не читается, отложил его как proto-people.broken-"));
}

// Fault mended: after damage the next pair of the roles was looked for at the bytes «],"», which
// a role's title or project that ends in «],» («Отдел [2],») holds too: cut at 94 %, a file lost
// the roles of five people instead of the one cut. Cut at every byte of its roles, the file keeps
// every person's roles that end before the cut.
TEST(PeopleFile, ARoleEndingInABracketAndACommaCostsNoOneElsesRoles) {
    // encode and read work on bytes in memory, so this test needs neither a home nor the shared
    // directory.
    QList<Person> list;
    std::map<QUuid, QList<PersonRole>> roles;
    for (int n = 0; n < 6; ++n) {
        // The number fills the last two of the id's digits, giving six distinct ids that end in 00
        // to 05.
        const QUuid id = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964%1").arg(n, 2, 10, QLatin1Char('0')));
        list.append({id, QStringLiteral("Человек %1").arg(n), std::nullopt});
        // The titles and projects imitate the bytes that separate one person's roles from the
        // next. A reader that looks for those bytes without minding the strings would stop in the
        // wrong place.
        roles[id] = {{QStringLiteral("Отдел [%1],").arg(n), QStringLiteral("Проект [x],")},
                     {QStringLiteral("Ведущий"), QStringLiteral("],\"")}};
    }
    const QByteArray whole = PeopleFile::encode(list, roles, {});
    const PeopleFile::Read all = PeopleFile::read(whole);
    // The uncut bytes must come back complete first; otherwise the comparisons after each cut
    // would prove nothing.
    ASSERT_TRUE(all.whole);
    ASSERT_EQ(all.roles, roles);
    // Where each person's roles end, in the file's order.
    std::vector<qsizetype> ends;
    // Finds the offset just past the bracket that closes each person's list. For all but the last
    // it is the bracket before the next id, searched for together with that id so that a title
    // cannot match. For the last it is the first of the two brackets that close the list and the
    // whole array, hence the + 1 in both branches.
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        const auto next = std::next(it);
        const qsizetype end = next == roles.cend()
                                  ? whole.indexOf("]]", whole.indexOf("\"roles\"")) + 1
                                  : whole.indexOf("],\"" + json::uuidText(next->first).toUtf8() + "\"") + 1;
        ASSERT_GT(end, 0);
        ends.push_back(end);
    }
    // Stops one byte short of the full size, so the closing brace is missing even in the longest
    // piece.
    for (qsizetype cut = whole.indexOf("\"roles\""); cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const PeopleFile::Read part = PeopleFile::read(whole.left(cut));
        // An end equal to the cut counts, because left(cut) still holds the closing bracket. Cut
        // right behind the second person's list, two ends are at or before it and two people must
        // keep their roles.
        const auto before = std::count_if(ends.cbegin(), ends.cend(), [&](qsizetype end) { return end <= cut; });
        EXPECT_EQ(qsizetype(part.roles.size()), before) << "every person's roles before the cut";
        EXPECT_LE(part.lost, 1) << "only the pair the cut runs through";
        // Whoever is kept must have the complete list: a person whose second role was cut off may
        // not appear with the first alone.
        for (const auto& [id, own] : part.roles) EXPECT_EQ(own, roles.at(id));
    }
    // The cut of the report: 94 %.
    const PeopleFile::Read cut = PeopleFile::read(whole.left(whole.size() * 94 / 100));
    // The list is written before the roles, so a cut this near the end costs nobody their entry.
    EXPECT_EQ(cut.list.size(), list.size());
    EXPECT_LE(cut.lost, 1);
}

TEST_F(PeopleTest, LookupsFoldCaseAndProjectsSortByCodePoint) {
    People& people = People::shared();
    const Person guest = people.add(QStringLiteral("Guest"));
    // A name finds a person only while one person bears it. After «guest» joins «Guest», the
    // folded name fits both, and the lookup gives nothing rather than picking one.
    EXPECT_EQ(people.person(QStringLiteral("GUEST")), guest);
    people.add(QStringLiteral("guest"));
    EXPECT_EQ(people.person(QStringLiteral("GUEST")), std::nullopt);

    const Person dev = people.add(QStringLiteral("Дима"));
    const Person lead = people.add(QStringLiteral("Лена"));
    people.add(QStringLiteral("Dev"), QStringLiteral("alpha"), dev);
    people.add(QStringLiteral("Lead"), QStringLiteral("Alpha"), lead);
    people.add(QStringLiteral("Mentor"), QString(), lead);
    people.add(QStringLiteral("QA"), QStringLiteral("Beta"), dev);
    const QStringList projects = people.projects();
    // One of the two spellings stays, in code-point order: Beta sorts before alpha, after Alpha.
    EXPECT_TRUE(projects == (QStringList{"Alpha", "Beta"}) || projects == (QStringList{"Beta", "alpha"}))
        << projects.join(',').toStdString();
    // Дима has the project as «alpha» and Лена as «Alpha»; the folded name has to gather both.
    EXPECT_EQ(people.people(QStringLiteral("ALPHA")).size(), 2);

    // Without a project the answer must be unambiguous. Лена has two roles, so there is none; Соло
    // below has one, which is returned.
    EXPECT_EQ(people.role(lead, std::nullopt), std::nullopt);
    EXPECT_EQ(people.role(lead, QStringLiteral("ALPHA"))->title, QStringLiteral("Lead"));
    const Person solo = people.add(QStringLiteral("Соло"));
    people.add(QStringLiteral("Owner"), QStringLiteral("Gamma"), solo);
    EXPECT_EQ(people.role(solo, std::nullopt)->title, QStringLiteral("Owner"));

    const PersonRole alpha{QStringLiteral("Lead"), QStringLiteral("Alpha")};
    // A role's line leaves out the project when it is the one already in view, compared without
    // case. With no project given it is spelled out.
    EXPECT_EQ(alpha.line(QStringLiteral("alpha")), QStringLiteral("Lead"));
    EXPECT_EQ(alpha.line(std::nullopt), QStringLiteral("Lead · Alpha"));
    EXPECT_EQ((PersonRole{QStringLiteral("Lead"), {}}).line(QStringLiteral("x")), QStringLiteral("Lead"));
    EXPECT_EQ(people.line(lead), QStringLiteral("Лена · Lead · Alpha · Mentor"));

    // A blank name is not refused; the same name twice makes two people.
    const Person blank = people.add(QStringLiteral("   "));
    EXPECT_EQ(blank.name, QString());
    EXPECT_NE(people.add(QStringLiteral("Guest")).id, guest.id);
}

TEST_F(PeopleTest, RoleEditsKeepOneRolePerProjectAndForgetGuesses) {
    People& people = People::shared();
    const Person dev = people.add(QStringLiteral("Дима"));
    // Reading the journal here throws away the line about adding «Дима», so the next check sees
    // only what follows it.
    newJournal();
    // A blank title is refused before anything is changed or journalled.
    people.add(QStringLiteral("  "), QStringLiteral("Alpha"), dev);
    EXPECT_TRUE(newJournal().isEmpty());
    people.add(QStringLiteral("Dev"), QStringLiteral("Alpha"), dev);
    // «alpha» and «Alpha» are the same project, so Lead takes the place of Dev and the newer
    // spelling stays.
    people.add(QStringLiteral("Lead"), QStringLiteral("alpha"), dev);
    EXPECT_EQ(people.roles(dev), (QList<PersonRole>{{QStringLiteral("Lead"), QStringLiteral("alpha")}}));
    // Removing a role the person does not have changes nothing, but it still leaves a journal
    // line, as the list below expects.
    people.remove({QStringLiteral("Nope"), {}}, dev);
    people.remove({QStringLiteral("Lead"), QStringLiteral("alpha")}, dev);
    // With the last role gone the person's entry leaves the map as well, instead of staying with
    // an empty list.
    EXPECT_TRUE(people.roles().empty());
    EXPECT_EQ(newJournal(), (QStringList{"действие · должности: «Дима» - Dev в «Alpha»",
                                         "действие · должности: «Дима» - Lead в «alpha»",
                                         "действие · должности: убрал «Nope» у «Дима»",
                                         "действие · должности: убрал «Lead · alpha» у «Дима»"}));
}

TEST_F(PeopleTest, RenamingTouchesEveryPrintOfThePersonAndNoNamesake) {
    People& people = People::shared();
    const Person first = people.add(QStringLiteral("Саша"));
    const Person namesake = people.add(QStringLiteral("Саша"));
    // The prints stay in the order they are seeded: index 0 is the namesake's, 1 and 2 belong to
    // the person renamed. All start with the same name, so only the id can tell them apart.
    seedPrint(namesake, 1, axis(0));
    seedPrint(first, 2, axis(1));
    seedPrint(first, 3, axis(2));
    people.rename(first, QStringLiteral("  Александр "));
    EXPECT_EQ(people.person(first.id)->name, QStringLiteral("Александр"));
    const auto& prints = Voiceprints::shared().prints();
    EXPECT_EQ(prints[0].name, QStringLiteral("Саша"));
    EXPECT_EQ(prints[1].name, QStringLiteral("Александр"));
    EXPECT_EQ(prints[2].name, QStringLiteral("Александр"));
    newJournal();
    // first is a copy that still says «Саша», so the current person is looked up again. A blank
    // name and an unchanged one are both ignored, without a journal line.
    people.rename(*people.person(first.id), QStringLiteral("  "));
    people.rename(*people.person(first.id), QStringLiteral("Александр"));
    EXPECT_TRUE(newJournal().isEmpty());
}

TEST_F(PeopleTest, MergeSplitForgetAndTheExportLabel) {
    People& people = People::shared();
    const int item = addRecord(QStringLiteral("Встреча"), {{voice(100, QStringLiteral("Собеседник 1")), QStringLiteral("0:00")},
                                                            {voice(101, QStringLiteral("Собеседник 2")), QStringLiteral("0:05")}});
    const int other = addRecord(QStringLiteral("Ещё"), {{voice(100, QStringLiteral("Собеседник 1")), QStringLiteral("0:00")}});
    const Person anna = people.add(QStringLiteral("Анна"));
    const Person copy = people.add(QStringLiteral("Аня"));
    people.add(QStringLiteral("Dev"), QStringLiteral("Alpha"), anna);
    people.add(QStringLiteral("Dev"), QStringLiteral("Alpha"), copy);
    Library::shared().setSpeaker(copy.id, 100, item);
    Library::shared().setSpeaker(copy.id, 100, other);
    seedPrint(copy, item, axis(0));

    // A voice that belongs to nobody is labelled with its own name, with no id behind it.
    EXPECT_EQ(people.label(voice(101, QStringLiteral("Собеседник 2")), item), QStringLiteral("Собеседник 2"));
    // Merging a person into themselves must do nothing: the next line still needs the copy with
    // its voices and its print.
    people.merge(copy, copy);
    // The first argument is absorbed by the second. Its voices in both recordings and its print
    // pass to Анна, and the role that both had remains once.
    people.merge(copy, anna);
    EXPECT_EQ(people.list().size(), 1);
    EXPECT_EQ(people.roles(anna), (QList<PersonRole>{{QStringLiteral("Dev"), QStringLiteral("Alpha")}}));
    EXPECT_EQ(Library::shared().speakerPerson(100, other), anna.id);
    EXPECT_EQ(Voiceprints::shared().prints()[0].person, anna.id);
    // The label takes the role held in the recording's project, so the project has to be set
    // before Dev and Alpha can appear in it.
    Projects::shared().set(QStringLiteral("Alpha"), item);
    EXPECT_EQ(people.label(voice(100, QString()), item),
              QStringLiteral("Анна, Dev, Alpha [%1]").arg(People::shortID(anna.id)));

    // Only this voice in this recording moves to a new person of the same name, along with the
    // print taken from it. The voice in the other recording stays with Анна.
    const Person split = people.split(voice(100, QString()), item, anna);
    EXPECT_EQ(split.name, QStringLiteral("Анна"));
    EXPECT_EQ(Library::shared().speakerPerson(100, item), split.id);
    EXPECT_EQ(Voiceprints::shared().prints()[0].person, split.id);
    // The new person starts without roles, so the label is name and id alone, although the
    // recording still belongs to Alpha.
    EXPECT_EQ(people.label(voice(100, QString()), item), QStringLiteral("Анна [%1]").arg(People::shortID(split.id)));

    newJournal();
    // After the split Анна has one voice left, the one in the other recording, hence the 1 in the
    // journal line.
    people.forget(anna);
    EXPECT_FALSE(Library::shared().speakerPerson(100, other));
    EXPECT_EQ(newJournal().last(),
              QStringLiteral("действие · люди: забыл «Анна» (%1), голосов в записях - 1").arg(People::shortID(anna.id)));
}

// ---- Migration from names ----

TEST_F(PeopleTest, MigrationMakesPeopleOfPrintsAndGivesUnmatchedRolesTheirOwnPerson) {
    const int item = addRecord(QStringLiteral("Старая"), {{voice(100, QStringLiteral("Лена")), QStringLiteral("0:04")},
                                                           {voice(101, QStringLiteral("Собеседник 2")), QStringLiteral("0:30")}});
    // The print of «Елена» was taken at 5, between the lines at 0:04 and 0:30, so voice 100 is
    // expected to become hers although the recording calls it «Лена».
    writeData(Voiceprints::fileName,
              QStringLiteral(R"([{"name":"Елена","vector":%2,"fromItem":%1,"at":5,"updated":0},
                                 {"name":"Пётр","vector":%3,"fromItem":%1,"at":100,"updated":0}])")
                  .arg(item)
                  .arg(axisJson(0), axisJson(1))
                  .toUtf8());
    // The old roles are keyed by name. «елена» fits the print's person once case is folded; «Ира»
    // has no print and becomes a person of her own, third in the list.
    writeData(People::legacyRolesFile, R"({"елена":[{"title":"Lead","project":"Alpha"}],"Ира":[{"title":"QA","project":""}]})");
    // A picture under the speaker's label in the record.
    QDir().mkpath(dataFile(QStringLiteral("Faces")));
    QImage face(256, 256, QImage::Format_ARGB32);
    face.fill(Qt::red);
    ASSERT_TRUE(face.save(dataFile(QStringLiteral("Faces/1.png"))));
    // The key is the recording's label, not the name of any person. The picture can reach Елена
    // only through voice 100, so its new key below also proves that link.
    writeData(SpeakerFaces::fileName, R"({"лена":"1.png"})");

    // As the next start reads them, the pictures before the directory that adopts them.
    Voiceprints::shared().reopen();
    // existing() may give null, and then there is nothing to read again.
    if (SpeakerFaces* faces = SpeakerFaces::existing()) faces->reopen();
    People::shared().reopen();
    People& people = People::shared();
    ASSERT_EQ(people.list().size(), 3);
    const Person elena = people.list()[0];
    EXPECT_EQ(elena.name, QStringLiteral("Елена"));
    EXPECT_EQ(people.list()[1].name, QStringLiteral("Пётр"));
    EXPECT_EQ(people.list()[2].name, QStringLiteral("Ира"));
    EXPECT_EQ(people.roles(elena), (QList<PersonRole>{{QStringLiteral("Lead"), QStringLiteral("Alpha")}}));
    EXPECT_EQ(people.roles(people.list()[2]), (QList<PersonRole>{{QStringLiteral("QA"), QString()}}));
    EXPECT_EQ(Voiceprints::shared().prints()[0].person, elena.id);
    EXPECT_EQ(Library::shared().speakerPerson(100, item), elena.id);
    EXPECT_EQ(SpeakerFaces::shared().files().at(SpeakerFaces::personKey(elena.id)), QStringLiteral("1.png"));
    EXPECT_TRUE(journal().contains("действие · люди: переехали на номера - 3"));
    EXPECT_TRUE(QFile::exists(dataFile(People::fileName)));
}

TEST_F(PeopleTest, NoPeopleFileAndNoPrintsWritesNothing) {
    // Asking for the list must not by itself create a file.
    EXPECT_TRUE(People::shared().list().isEmpty());
    EXPECT_FALSE(QFile::exists(dataFile(People::fileName)));
}

// The picture store's creation reads the directory and the directory's migration reaches the
// picture store: either may come first, and neither waits on the other.
TEST_F(PeopleTest, ThePictureStoreAndTheDirectoryComeIntoBeingFromEitherSide) {
    // The shared stores are created once per process, so which one comes first can be tried only
    // in a fresh process. Where this is false the body is skipped.
    if (!test::inAProcessOfItsOwn()) return;
    writeData(Voiceprints::fileName,
              QStringLiteral(R"([{"name":"Елена","vector":%1,"fromItem":5,"updated":0}])").arg(axisJson(0)).toUtf8());
    writeData(SpeakerFaces::fileName, R"({"елена":"1.png","гость":"2.png"})");
    SpeakerFaces& faces = SpeakerFaces::shared();
    // Right after creation both pictures still stand under the names from the file; the next line
    // brings in the directory, whose migration moves one of them.
    EXPECT_EQ(faces.files().size(), 2u);
    ASSERT_FALSE(People::shared().list().isEmpty());
    const Person elena = People::shared().list().at(0);
    EXPECT_TRUE(faces.files().contains(SpeakerFaces::personKey(elena.id)));
    test::spin(std::chrono::milliseconds(20));
    // Nobody is called «гость», so that picture keeps its name key even after the event loop has
    // run.
    EXPECT_TRUE(faces.files().contains(QStringLiteral("гость")));
}

TEST_F(PeopleTest, TheDirectoryFirstThenThePicturesRekeyByName) {
    if (!test::inAProcessOfItsOwn()) return;
    const QString id = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // «Вера» is the only one of her name, while «Гость» and «гость» are two people whose names
    // fold to the same text.
    writeData(People::fileName, QStringLiteral(R"({"list":[{"id":"%1","name":"Вера"},{"id":"7F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Гость"},{"id":"8F9619FF-8B86-D011-B42D-00C04FC964FF","name":"гость"}],"roles":[]})")
                                    .arg(id)
                                    .toUtf8());
    writeData(SpeakerFaces::fileName, R"({"вера":"1.png","гость":"2.png"})");
    // Creates the directory before the picture store, the reverse of the test above.
    People::shared();
    SpeakerFaces& faces = SpeakerFaces::shared();
    // Lets work left to the event loop finish before the keys are compared.
    test::spin(std::chrono::milliseconds(20));
    // «вера» fits one person, so her picture moves to the id. «гость» fits two, and the picture
    // stays under the name rather than going to either.
    EXPECT_EQ(faces.files(), (std::map<QString, QString>{{id, "1.png"}, {"гость", "2.png"}}));
    EXPECT_TRUE(journal().contains("действие · лица: картинки перевешены на номера людей"));
}

} // namespace
