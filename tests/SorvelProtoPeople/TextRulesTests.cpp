/*
 * Pins down exact results: how numbers and counts read, which project a record is guessed to
 * belong to, what reference text people and their roles give, and which contacts come out of
 * vCards. The project tests build records from character counts, because shares of speech drive
 * the guess, and rely on the role Anna gets in SetUp. A guess is cached per record, so a new
 * answer needs another record, an explicit choice or a changed role. The contact tests climb from
 * parsing bytes, through reading a folder, to the store, whose contactsSource is replaced by
 * lambdas.
 */
#include "PeopleFixture.h"
#include "Platform/Contacts/VCardReader.h"
#include "SorvelProto/People/JournalNumber.h"
#include "SorvelProto/People/Projects.h"
#include "SorvelProto/People/SpeakerFaces.h"
#include "SorvelProto/People/SpeakerRoster.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QBuffer>
#include <gtest/gtest.h>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using test::PeopleTest;
using test::readBytes;

// Values are rounded to two decimals, then a trailing zero is dropped while one decimal stays:
// 0.125 gives 0.13 and 0.9 stays 0.9. As a double 0.995 lies slightly below its decimal value, so
// plain two-decimal printing would give 0.99 and not the expected 1.0. A negative value that
// rounds to zero loses its sign.
TEST(JournalNumbers, RoundHalvesAwayAndKeepOneDecimal) {
    const std::vector<std::pair<double, QString>> cases{
        {0.87, "0.87"}, {0.9, "0.9"}, {1.0, "1.0"}, {0.0, "0.0"}, {0.125, "0.13"}, {2.99, "2.99"},
        {0.994, "0.99"}, {0.995, "1.0"}, {-0.125, "-0.13"}, {29.97, "29.97"}, {3, "3.0"}, {-0.001, "0.0"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(journalNumber(value), text) << value;
}

class ProjectGuessTest : public PeopleTest {
protected:
    // Anna's role in Alpha is the link from speech to project: her characters count for Alpha once
    // a voice is bound to her.
    void SetUp() override {
        anna = People::shared().add(QStringLiteral("Анна"));
        People::shared().add(QStringLiteral("Dev"), QStringLiteral("Alpha"), anna);
    }
    // Anna speaks `annaChars` characters of voice 100, the unbound voice 101 the rest.
    int record(int annaChars, int otherChars, const QString& otherText = {}) {
        // The filler of "x" has an exact length and mentions no project, so it affects only the
        // total. When otherText is given, otherChars is ignored.
        const QString other = otherText.isEmpty() ? QString(otherChars, QLatin1Char('x')) : otherText;
        const int item = addRecord(QStringLiteral("Запись %1").arg(++count),
                                   {{voice(100, QStringLiteral("Собеседник 1")), QStringLiteral("0:00"), QString(annaChars, QLatin1Char('a'))},
                                    {voice(101, QStringLiteral("Собеседник 2")), QStringLiteral("0:10"), other}});
        // Voice 101 stays unbound on purpose: its characters enlarge the total but support no
        // project.
        Library::shared().setSpeaker(anna.id, 100, item);
        return item;
    }
    Person anna;
    int count = 0;
};

TEST_F(ProjectGuessTest, SpeechShareAndMentionsDecideWithALead) {
    // Half of all characters: 0.5.
    const int half = record(50, 50);
    EXPECT_EQ(Projects::shared().project(half), QStringLiteral("Alpha"));
    EXPECT_TRUE(journal().contains(QStringLiteral("состояние · проект: запись %1 - похоже, «Alpha»").arg(half)));

    // Score 0.3 alone is guessed, 0.29 is not.
    EXPECT_EQ(Projects::shared().project(record(30, 70)), QStringLiteral("Alpha"));
    // The bound itself is enough, and one character in a hundred less is not. Each check makes a
    // new record, so no cached guess can answer for it.
    EXPECT_EQ(Projects::shared().project(record(29, 71)), std::nullopt);

    // Mentions alone, capped at 0.3.
    const QString named = QStringLiteral("alpha alpha ALPHA alpha alpha");
    // Nobody known speaks here, so the share of speech is 0 and the five mentions, counted without
    // regard to case, must reach the bound alone.
    const int mentions = addRecord(QStringLiteral("Упоминания"), {{voice(101, QStringLiteral("Собеседник 2")), QStringLiteral("0:00"), named}});
    EXPECT_EQ(Projects::shared().project(mentions), QStringLiteral("Alpha"));

    // Two projects at 0.5 and 0.4: silent, once, the absence cached.
    const Person boris = People::shared().add(QStringLiteral("Борис"));
    People::shared().add(QStringLiteral("QA"), QStringLiteral("Beta"), boris);
    // The third voice pads the total to 100 characters, which makes the shares 50/100 and 40/100.
    // Both clear the bound of 0.3, so it is the gap of 0.1 that keeps the guess silent.
    const int close = addRecord(QStringLiteral("Рядом"), {{voice(100, QStringLiteral("Собеседник 1")), QStringLiteral("0:00"), QString(50, 'a')},
                                                          {voice(101, QStringLiteral("Собеседник 2")), QStringLiteral("0:10"), QString(40, 'b')},
                                                          {voice(102, QStringLiteral("Собеседник 3")), QStringLiteral("0:20"), QString(10, 'c')}});
    Library::shared().setSpeaker(anna.id, 100, close);
    Library::shared().setSpeaker(boris.id, 101, close);
    newJournal();
    EXPECT_EQ(Projects::shared().project(close), std::nullopt);
    EXPECT_EQ(Projects::shared().project(close), std::nullopt);
    EXPECT_EQ(newJournal(), QStringList{"состояние · проект: молчу - «Alpha» и «Beta» рядом"});
}

TEST_F(ProjectGuessTest, AChosenProjectWinsAndIsSaved) {
    const int item = record(50, 50);
    Projects::shared().set(QString(), item);
    // By speech alone this record would be guessed as Alpha, so getting nothing shows that
    // choosing no project is also a choice and turns guessing off.
    EXPECT_EQ(Projects::shared().project(item), std::nullopt);
    Projects::shared().set(std::nullopt, item);
    EXPECT_EQ(Projects::shared().project(item), std::nullopt);
    Projects::shared().set(QStringLiteral("Gamma"), item);
    EXPECT_EQ(Projects::shared().project(item), QStringLiteral("Gamma"));
    // The record number is the key and only the latest choice remains: for record 7 the file is
    // {"7":"Gamma"}, without spaces.
    EXPECT_EQ(dataBytes(Projects::fileName), QStringLiteral("{\"%1\":\"Gamma\"}").arg(item).toUtf8());
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · проект: запись %1 - не указан").arg(item)));
    Projects again;
    EXPECT_EQ(again.project(item), QStringLiteral("Gamma"));

    // A record without turns has no characters to take a share of, and it must simply give no
    // guess.
    EXPECT_EQ(Projects::shared().project(addRecord(QStringLiteral("Пусто"), {})), std::nullopt);
    // This is valid JSON but a list where a map is needed, so nothing is loaded from it and the
    // file is set aside.
    writeData(Projects::fileName, "[1,2]");
    Projects broken;
    EXPECT_TRUE(broken.chosen().empty());
    EXPECT_EQ(dataFilesStartingWith(QStringLiteral("proto-record-projects.broken-")).size(), 1);
}

TEST_F(ProjectGuessTest, AGuessStaysUntilARoleChanges) {
    const int item = record(10, 90);
    EXPECT_EQ(Projects::shared().project(item), std::nullopt);
    // A new binding alone does not refresh the cached guess.
    Library::shared().setSpeaker(anna.id, 101, item);
    EXPECT_EQ(Projects::shared().project(item), std::nullopt);
    // Adding a role drops the cached guess. The project differs from the earlier "Alpha" only in
    // case, and the answer uses the newer role's spelling.
    People::shared().add(QStringLiteral("Lead"), QStringLiteral("alpha"), anna);
    EXPECT_EQ(Projects::shared().project(item), QStringLiteral("alpha"));
}

TEST_F(PeopleTest, TheReferenceTextForTheAssistant) {
    People& people = People::shared();
    EXPECT_EQ(people.reference(), std::nullopt);
    people.add(QStringLiteral("Без ролей"));
    EXPECT_EQ(people.reference(), std::nullopt);
    const Person me = people.add(QStringLiteral("Ты"));
    // The person named "Ты" gets no line in the text below, but the project of this role still
    // appears in the list of projects.
    people.add(QStringLiteral("Owner"), QStringLiteral("Омега"), me);
    const Person lena = people.add(QStringLiteral("Елена"));
    people.add(QStringLiteral("Lead"), QStringLiteral("Alpha"), lena);
    // A role without a project is printed by its title alone, with no separator after it.
    people.add(QStringLiteral("Mentor"), QString(), lena);
    const Person yo = people.add(QStringLiteral("Ян"));
    people.add(QStringLiteral("Dev"), QStringLiteral("Beta"), yo);

    const QString all = QStringLiteral("Елена - Lead · Alpha; Mentor\nЯн - Dev · Beta\nПроекты: Alpha, Beta, Омега");
    EXPECT_EQ(people.reference(), all);
    // "Елена" is found through "еле"; a two-letter name never is; nobody found gives everything.
    EXPECT_EQ(people.reference(QStringLiteral("Что делает ЕЛЕНЕ?")), QStringLiteral("Елена - Lead · Alpha; Mentor\nПроекты: Alpha, Beta, Омега"));
    EXPECT_EQ(people.reference(QStringLiteral("ян")), all);
    // Someone is found here, so the fallback to everyone does not apply. That person has no roles
    // and so no line, which leaves only the projects.
    EXPECT_EQ(people.reference(QStringLiteral("без ролей")), QStringLiteral("Проекты: Alpha, Beta, Омега"));

    // Each name is at least 130 characters long, so 45 of them exceed 5800 and force the cut at
    // 3900. The size counts UTF-16 units, not bytes. The projects come last and are therefore what
    // the cut removes.
    for (int i = 0; i < 45; ++i)
        people.add(QStringLiteral("R"), QString(), people.add(QStringLiteral("Человек %1 ").arg(i) + QString(120, QChar(0x0449))));
    const QString cut = *people.reference();
    EXPECT_EQ(cut.size(), 3900);
    EXPECT_FALSE(cut.contains(QStringLiteral("Проекты:")));
}

TEST(SpeakerRosterLines, RecordCountsAndDays) {
    // Russian picks the noun by the last two digits: 21 goes like 1 and 104 like 4, but 11, 14 and
    // 111 take the form used for 5.
    const std::vector<std::pair<int, QString>> nouns{{1, "запись"}, {2, "записи"},   {5, "записей"},  {11, "записей"},
                                                     {14, "записей"}, {21, "запись"}, {104, "записи"}, {111, "записей"}};
    for (const auto& [count, noun] : nouns)
        EXPECT_EQ(SpeakerRoster::meetingsLine(count, std::nullopt), QString::number(count) + ' ' + noun);
    const QDateTime march(QDate(2026, 3, 5), QTime(12, 0));
    EXPECT_EQ(SpeakerRoster::day(march), QStringLiteral("5 марта"));
    EXPECT_EQ(SpeakerRoster::meetingsLine(3, march), QStringLiteral("3 записи · последняя 5 марта"));
    // Without records there is no line at all, even when a date is given.
    EXPECT_EQ(SpeakerRoster::meetingsLine(0, march), std::nullopt);
    EXPECT_EQ(SpeakerRoster::meetingsLine(-2, std::nullopt), std::nullopt);
}

TEST(SpeakerRosterLines, UnnamedVoicesGroupByRecordNewestFirst) {
    EXPECT_TRUE(SpeakerRoster::grouped({}).isEmpty());
    Item older;
    older.id = 1;
    older.date = QDateTime(QDate(2026, 1, 1), QTime(10, 0));
    Item newer;
    newer.id = 2;
    newer.date = QDateTime(QDate(2026, 2, 1), QTime(10, 0));
    const auto unnamed = [](const Item& item, int voice, int turns) {
        return VoicesScreen::UnnamedVoice{item, Voice{voice, QStringLiteral("Собеседник"), {}}, turns, {}};
    };
    // The older record comes first in the input, and voice number 100 occurs in both, so groups
    // must go by record. Inside a group the voice with more turns leads: 101 with 5 before 100
    // with 1.
    const auto groups = SpeakerRoster::grouped({unnamed(older, 100, 1), unnamed(newer, 100, 2), unnamed(older, 101, 5)});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].item.id, 2);
    ASSERT_EQ(groups[1].voices.size(), 2);
    EXPECT_EQ(groups[1].voices[0].voice.id, 101);
}

// ---- Contacts ----

QByteArray pngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to take it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// A base64 value folded over lines of 74 characters with a leading space, as vCard writers do.
QByteArray folded(const QByteArray& head, const QByteArray& value) {
    QByteArray line = head + value;
    // The first line takes 75 characters and each later one a space plus 74, so none is longer
    // than 75. A reader has to remove the line break together with that one space to get the
    // base64 back.
    QByteArray out = line.left(75);
    for (qsizetype at = 75; at < line.size(); at += 74)
        out += "\r\n " + line.mid(at, 74);
    return out + "\r\n";
}

TEST(VCards, ThreeAndFourWithFoldingNamesAndPhotos) {
    const QByteArray photo = pngBytes(4, 2).toBase64();
    // The five cards differ in what can trip a parser: a folded photo with CRLF ends, a data URI,
    // a name whose parts are all empty, a photo given only by address, and a property with a group
    // prefix next to an escaped comma.
    const QByteArray text =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna\r\nN:Петрова;Анна;;;\r\nFN:Анна Петрова\r\n" +
        folded("PHOTO;ENCODING=b;TYPE=PNG:", photo) +
        "END:VCARD\r\n"
        "BEGIN:VCARD\nVERSION:4.0\nFN:Борис\nPHOTO:data:image/png;base64," + photo + "\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:ООО Ромашка\nPHOTO;ENCODING=b:" + photo + "\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:4.0\nN:Смирнов;;;;\nPHOTO;VALUE=uri:https://example.com/p.jpg\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:3.0\nN:Смирнова;Ольга\\, Оля;;;\nitem1.PHOTO;ENCODING=BASE64:" + photo + "\nEND:VCARD\n";
    const auto cards = platform::VCardReader::parse(text, QStringLiteral("book/a.vcf"));
    ASSERT_EQ(cards.size(), 5);
    EXPECT_EQ(cards[0].id, QStringLiteral("anna"));
    EXPECT_EQ(cards[0].given, QStringLiteral("Анна"));
    EXPECT_EQ(cards[0].family, QStringLiteral("Петрова"));
    EXPECT_EQ(cards[0].photo, QByteArray::fromBase64(photo));
    // A card without a UID is identified by its file and its position counted from one, so the
    // second card ends in #2.
    EXPECT_EQ(cards[1].id, QStringLiteral("book/a.vcf#2"));
    EXPECT_EQ(cards[1].formatted, QStringLiteral("Борис"));
    EXPECT_EQ(cards[1].photo, QByteArray::fromBase64(photo));
    // An address is never fetched: no photo.
    EXPECT_TRUE(cards[3].photo.isEmpty());
    // The escaped comma belongs to the name and does not split it.
    EXPECT_EQ(cards[4].given, QStringLiteral("Ольга, Оля"));
    EXPECT_FALSE(cards[4].photo.isEmpty());
}

class ContactsTest : public PeopleTest {
protected:
    void book(const QString& file, const QByteArray& text) {
        const QString path = platform::VCardReader::folder() + QLatin1Char('/') + file;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        // A failed ASSERT leaves only this helper, not the test that called it. The file is closed
        // on return, so the text is on disk before a test reads the folder.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
};

TEST_F(ContactsTest, RowsCarryAPhotoAndANameSortedWithoutCase) {
    EXPECT_EQ(platform::VCardReader::folder(), home.dataHome() + QStringLiteral("/contacts"));
    EXPECT_TRUE(SpeakerFaces::readContacts(platform::VCardReader::folder()).rows.isEmpty());
    const QByteArray photo = pngBytes(10, 10).toBase64();
    const auto card = [&](const QByteArray& n, const QByteArray& uid, bool withPhoto = true) {
        return "BEGIN:VCARD\nVERSION:3.0\nUID:" + uid + "\nN:" + n + "\n" +
               (withPhoto ? "PHOTO;ENCODING=b:" + photo + "\n" : QByteArray()) + "END:VCARD\n";
    };
    book(QStringLiteral("work/1.vcf"), card("Яковлев;Борис;;;", "b") + card(";вера;;;", "v1"));
    // Two of these cards must not become rows: "org" has a photo but no name, and "n" has a name
    // but no photo. A family name alone is enough, as "Петрова" shows.
    book(QStringLiteral("home/2.vcf"), card("Петрова;;;;", "p") + card(";Вера;;;", "v2") + card(";;;;", "org") +
                                          card(";Без фото;;;", "n", false));
    const auto read = SpeakerFaces::readContacts(platform::VCardReader::folder());
    ASSERT_FALSE(read.failure);
    QStringList names;
    for (const auto& row : read.rows)
        names.append(row.name + '/' + row.id);
    // Equal names without case keep the files' order (home before work).
    EXPECT_EQ(names, (QStringList{"Борис Яковлев/b", "Вера/v2", "вера/v1", "Петрова/p"}));

    // An unreadable file fails the whole read.
    book(QStringLiteral("home/3.vcf"), card(";Юля;;;", "u"));
    QFile::setPermissions(platform::VCardReader::folder() + QStringLiteral("/home/3.vcf"), {});
    if (QFile(platform::VCardReader::folder() + QStringLiteral("/home/3.vcf")).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "running as root: permissions do not stop a read";
    // Rows from the readable files are dropped too, and the failure gives the path relative to the
    // contacts folder.
    const auto failed = SpeakerFaces::readContacts(platform::VCardReader::folder());
    EXPECT_TRUE(failed.rows.isEmpty());
    EXPECT_EQ(failed.failure, QStringLiteral("файл home/3.vcf не открывается"));
}

TEST_F(ContactsTest, TheStoreReadsOffTheMainThreadAndReportsFailures) {
    SpeakerFaces& faces = SpeakerFaces::shared();
    faces.contactsSource = [] {
        return SpeakerFaces::ContactsRead{{{QStringLiteral("a"), QStringLiteral("Анна"), pngBytes(3, 3)},
                                           {QStringLiteral("b"), QStringLiteral("Битая"), QByteArray("xx")}},
                                          std::nullopt, false};
    };
    faces.loadContacts();
    // A second request during a running load must not disturb it: the flag stays up, and
    // contacts() is read only after it drops.
    faces.loadContacts();
    EXPECT_TRUE(faces.loadingContacts());
    ASSERT_TRUE(test::waitUntil([&] { return !faces.loadingContacts(); }));
    // The bytes "xx" do not decode as an image, so "Битая" is left out of both the list and the
    // count in the journal.
    ASSERT_EQ(faces.contacts().size(), 1);
    EXPECT_EQ(faces.contacts()[0].name, QStringLiteral("Анна"));
    EXPECT_TRUE(journal().contains("состояние · лица: в контактах с фотографией - 1"));

    faces.contactsSource = [] { return SpeakerFaces::ContactsRead{{}, QStringLiteral("нет диска"), false}; };
    faces.loadContacts();
    ASSERT_TRUE(test::waitUntil([&] { return !faces.loadingContacts(); }));
    EXPECT_EQ(faces.contactsFailure(), QStringLiteral("Не смог прочитать контакты: нет диска"));
    // A failed read sets the message but leaves the contacts loaded earlier in place.
    EXPECT_EQ(faces.contacts().size(), 1);

    // The last field marks refused access, which is reported with its own text and not as a read
    // failure.
    faces.contactsSource = [] { return SpeakerFaces::ContactsRead{{}, std::nullopt, true}; };
    faces.loadContacts();
    ASSERT_TRUE(test::waitUntil([&] { return !faces.loadingContacts(); }));
    EXPECT_EQ(faces.contactsFailure(), SpeakerFaces::refusedText);
    EXPECT_TRUE(journal().contains("состояние · лица: доступа к контактам нет"));
}

} // namespace
