/*
 * Checks two flows that run through shared objects: keeping pictures for speakers, and turning a
 * typed name plus a voice into a person. The picture tests save through put or store, look the
 * result up by person or by name, and build a second SpeakerFaces where only what is on disk may
 * count. The naming tests seed prints and the record's known voice first, call ensureByVoice, then
 * compare the chosen person with the journal. newJournal() returns the lines since its previous
 * call, so it is also called before an action to drop the lines of the setup.
 */
#include "PeopleFixture.h"
#include "SorvelProto/People/SpeakerFaces.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using test::PeopleTest;
using test::readBytes;

// For width 300 the band covers columns 100 to 199; for width 10 integer division gives columns 3
// to 6, still with equal margins. Passing one colour twice makes a plain image.
QImage picture(int width, int height, QColor left = Qt::red, QColor middle = Qt::green) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(left);
    // A band in the middle third, so a centred crop is told from a squeeze.
    for (int x = width / 3; x < width - width / 3; ++x)
        for (int y = 0; y < height; ++y)
            image.setPixelColor(x, y, middle);
    return image;
}

class PicturesTest : public PeopleTest {
protected:
    // A reference to the shared instance; a SpeakerFaces built separately in a test knows only
    // what was saved, which is how a relaunch is imitated.
    SpeakerFaces& faces = SpeakerFaces::shared();
};

TEST_F(PicturesTest, PicturesAreCentredSquaresOf256StoredByKey) {
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    faces.put(picture(300, 100), anna);
    const QString key = SpeakerFaces::personKey(anna.id);
    ASSERT_TRUE(faces.files().contains(key));
    const QString file = faces.files().at(key);
    EXPECT_EQ(file, SpeakerFaces::pictureName(key));
    // The file name is digits and a suffix, so no part of the person's name reaches the disk
    // through it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+\\.png$")).match(file).hasMatch());
    const QImage stored(dataFile(QStringLiteral("Faces/") + file));
    ASSERT_EQ(stored.size(), QSize(256, 256));
    // The centre 100 by 100 of 300 by 100 is the green band alone.
    EXPECT_EQ(stored.pixelColor(5, 128), QColor(Qt::green));
    // Both samples sit near the edges on purpose: if all 300 columns were squeezed into 256, x = 5
    // would come from about column 5 and x = 250 from about column 293, and both would be red.
    EXPECT_EQ(stored.pixelColor(250, 128), QColor(Qt::green));
    EXPECT_TRUE(journal().contains("действие · лица: поставил картинку для «Анна»"));

    // A thin image is its centred square, scaled up; one without area is refused.
    EXPECT_EQ(SpeakerFaces::square(picture(1000, 10))->size(), QSize(256, 256));
    // A null image has no square to cut, so the user gets a notice and no target is left set.
    faces.store(QImage(), QStringLiteral("Пусто"));
    EXPECT_EQ(notices.last(), QStringLiteral("Не смог прочитать эту картинку"));
    EXPECT_FALSE(faces.target());

    // Relaunched, the map reads back.
    SpeakerFaces again;
    EXPECT_EQ(again.files(), faces.files());
}

TEST_F(PicturesTest, APersonsOwnPictureWinsAndASharedNameShowsNone) {
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    // Without a person the key is the name itself, trimmed and in lower case, so "  АННА " is
    // stored under "анна".
    faces.store(picture(10, 10, Qt::blue, Qt::blue), QStringLiteral("  АННА "));
    EXPECT_TRUE(faces.files().contains(QStringLiteral("анна")));
    EXPECT_EQ(faces.image(QStringLiteral("анна")).value_or(QImage()).pixelColor(0, 0), QColor(Qt::blue));
    // Anna has no picture of her own yet, so the lookup by person falls back to the one stored
    // under her name.
    EXPECT_EQ(faces.image(anna).value_or(QImage()).pixelColor(0, 0), QColor(Qt::blue));
    faces.put(picture(10, 10, Qt::red, Qt::red), anna);
    EXPECT_EQ(faces.image(anna).value_or(QImage()).pixelColor(0, 0), QColor(Qt::red));
    // The name now leads to the only person who bears it, so even a lookup by name gives her red
    // picture and not the blue one stored by name.
    EXPECT_EQ(faces.image(QStringLiteral("Анна")).value_or(QImage()).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(faces.source(anna.id.toString(), QStringLiteral("Анна")).startsWith("image://speaker-faces/face/"));

    // Two people of one name in another case: no picture by name, each keeps their own.
    const Person other = People::shared().add(QStringLiteral("анна"));
    EXPECT_FALSE(faces.image(QStringLiteral("Анна")));
    EXPECT_EQ(faces.source(QString(), QStringLiteral("Анна")), QString());
    EXPECT_TRUE(faces.image(anna));
    // The newcomer has no picture of their own, and the fallback through the name is closed
    // because two people share it.
    EXPECT_FALSE(faces.image(other));
}

TEST_F(PicturesTest, RenamesMergesAdoptionsAndForgetting) {
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    const Person boris = People::shared().add(QStringLiteral("Борис"));
    faces.store(picture(10, 10), QStringLiteral("Гость"));
    const QString guestFile = faces.files().at(QStringLiteral("гость"));
    newJournal();
    // Both spellings reduce to the key "гость", and in the next call "Никто" has no picture to
    // move. Neither changes anything, so neither may write to the journal.
    faces.rename(QStringLiteral("Гость"), QStringLiteral(" ГОСТЬ "));
    faces.rename(QStringLiteral("Никто"), QStringLiteral("Кто-то"));
    EXPECT_TRUE(newJournal().isEmpty());
    faces.rename(QStringLiteral("Гость"), QStringLiteral("Вера"));
    // Only the key in the map changes and the file stays where it was. After a rename the file
    // must therefore be looked up in the map, not derived from the new key.
    EXPECT_EQ(faces.files().at(QStringLiteral("вера")), guestFile);
    EXPECT_FALSE(faces.image(QStringLiteral("Гость")));
    EXPECT_EQ(newJournal(), QStringList{"действие · картинки: «Гость» теперь «Вера»"});

    faces.put(picture(10, 10), anna);
    // Anna already has a picture, so nothing is adopted and the entry under the name stays
    // available for someone else.
    faces.adopt({QStringLiteral("Вера")}, anna);
    EXPECT_TRUE(faces.files().contains(QStringLiteral("вера")));
    // Names without a picture are passed over: "Нет" has none, so "Вера" supplies it. The same
    // file moves to Boris's key.
    faces.adopt({QStringLiteral("Нет"), QStringLiteral("Вера")}, boris);
    EXPECT_EQ(faces.files().at(SpeakerFaces::personKey(boris.id)), guestFile);
    EXPECT_EQ(newJournal().last(), QStringLiteral("действие · лица: картинка «Вера» теперь у «Борис» (%1)")
                                       .arg(People::shortID(boris.id)));

    // Both have pictures: the source's file goes, the target keeps its own.
    const QString annaFile = dataFile(QStringLiteral("Faces/") + faces.files().at(SpeakerFaces::personKey(anna.id)));
    // The source comes first and the target second. The path of Anna's file is read before this
    // call, because her entry cannot be relied on afterwards.
    faces.inherit(anna, boris);
    EXPECT_FALSE(QFile::exists(annaFile));
    EXPECT_EQ(faces.files().at(SpeakerFaces::personKey(boris.id)), guestFile);

    // Boris now has one picture by id and another by name. Forgetting has to remove both, or the
    // fallback through his name would bring a picture back.
    faces.store(picture(10, 10), QStringLiteral("Борис"));
    faces.forget(boris);
    EXPECT_TRUE(faces.files().empty());
    EXPECT_FALSE(faces.image(boris));
}

TEST_F(PicturesTest, AMissingFileShowsNothingAndKeepsItsEntry) {
    writeData(SpeakerFaces::fileName, R"({"гость":"404.png"})");
    SpeakerFaces fresh;
    EXPECT_FALSE(fresh.image(QStringLiteral("Гость")));
    EXPECT_TRUE(fresh.files().contains(QStringLiteral("гость")));

    // A number where a file name is expected makes the whole map unusable: the store starts empty
    // and the bad file is set aside under a new name.
    writeData(SpeakerFaces::fileName, R"({"гость":1})");
    SpeakerFaces broken;
    EXPECT_TRUE(broken.files().empty());
    EXPECT_EQ(dataFilesStartingWith(QStringLiteral("proto-faces.broken-")).size(), 1);
}

// A library of many people with pictures, scrolled through twice: what stays decoded keeps its
// budget, and a picture that fell out of it reads again from its file.
TEST_F(PicturesTest, ThePicturesKeptDecodedStayWithinTheirBudget) {
    // A decoded picture takes 256 * 256 * 4 = 262144 bytes. The count is twice what the budget
    // holds, so a budget of 40 pictures would give 80 and force about half of them out.
    const int count = int(SpeakerFaces::cacheBudget / (256 * 256 * 4)) * 2;
    const auto colour = [](int i) { return QColor::fromHsv(i * 359 / count, 200, 200); };
    const auto name = [](int i) { return QStringLiteral("Гость %1").arg(i); };
    for (int i = 0; i < count; ++i)
        faces.store(picture(256, 256, colour(i), colour(i)), name(i));
    // By the second round the earlier pictures no longer all fit in memory, so a correct colour
    // there also proves the reading back from disk.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < count; ++i) {
            const std::optional<QImage> shown = faces.image(name(i));
            ASSERT_TRUE(shown) << i;
            EXPECT_EQ(shown->pixelColor(128, 128).rgb(), colour(i).rgb()) << i;
            EXPECT_LE(faces.cachedBytes(), SpeakerFaces::cacheBudget);
        }
    // The upper bound alone would also pass if nothing were kept, so this asks for at least half
    // the budget to be in use.
    EXPECT_GE(faces.cachedBytes(), SpeakerFaces::cacheBudget / 2);
}

// The initial is a whole grapheme, not one QChar: the joined emoji stays in one piece, and "e"
// with a combining accent becomes "E" with the same accent. Spaces around the name are dropped
// first, and a blank name gives "?".
TEST(SpeakerInitials, TheFirstCharacterAsTheUserSeesIt) {
    const QString accented = QStringLiteral("e") + QChar(0x301) + QStringLiteral("va");
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("  анна"), QStringLiteral("А")},
        {QString(), QStringLiteral("?")},
        {QStringLiteral(" \t\n "), QStringLiteral("?")},
        {QStringLiteral("👩‍💻 Оля"), QStringLiteral("👩‍💻")},
        {accented, QStringLiteral("E") + QChar(0x301)},
        {QStringLiteral("Анна Петровна"), QStringLiteral("А")},
    };
    for (const auto& [name, initial] : cases)
        EXPECT_EQ(SpeakerFaces::initial(name), initial) << name.toStdString();
}

// ---- Naming a record's voice ----

class NamingTest : public PeopleTest {
protected:
    void SetUp() override {
        item = addRecord(QStringLiteral("Встреча"), {{voice(100, QStringLiteral("Собеседник 1")), QStringLiteral("0:00")},
                                                      {voice(101, QStringLiteral("Собеседник 2")), QStringLiteral("0:10")}});
    }
    std::optional<Person> ensure(const QString& name, int voiceID = 100) {
        return test::runTask(People::shared().ensureByVoice(name, voice(voiceID, QStringLiteral("Собеседник")), item));
    }
    int item = 0;
};

TEST_F(NamingTest, NamesakesAreToldApartByVoice) {
    People& people = People::shared();
    const Person first = people.add(QStringLiteral("Саша"));
    const Person second = people.add(QStringLiteral("саша"));
    // The record's voice lies along axis 0 and both prints match it by 0.42, the figure that the
    // journal line reports. Since both namesakes have prints, neither can be taken for someone
    // whose voice is still unknown.
    seedPrint(first, 1, toward(0, 1, 0.42));
    seedPrint(second, 1, toward(0, 2, 0.42));
    seedKnown(item, 100, axis(0));
    newJournal();

    // Only namesakes with prints, best 0.42: a new person of the typed name, with a notice.
    const auto made = ensure(QStringLiteral(" Саша "));
    ASSERT_TRUE(made);
    EXPECT_NE(made->id, first.id);
    EXPECT_NE(made->id, second.id);
    EXPECT_EQ(made->name, QStringLiteral("Саша"));
    EXPECT_EQ(Library::shared().speakerPerson(100, item), made->id);
    EXPECT_EQ(newJournal().last(), QStringLiteral("действие · люди: завёл второго «Саша» - голос другой (0.42)"));
    EXPECT_EQ(notices.last(), QStringLiteral("Это другой Саша - завёл его отдельно"));
}

TEST_F(NamingTest, TheDecisionTable) {
    struct Case {
        const char* what;
        std::optional<double> firstScore;
        std::optional<double> secondScore;
        bool measured;
        int winner; // 0 first, 1 second, 2 new person
        QString line;
    };
    // A best score of at least 0.7 picks its owner, and a tie goes to the first. A weak score of
    // 0.5 hands the voice to the namesake without a print, since that one may still match. With
    // nothing measured the first is taken.
    const std::vector<Case> cases{
        {"exactly 0.7", 0.7001, std::nullopt, true, 0, "состояние · люди: «Саша» - это он же, голос 0.7"},
        {"weak print, a namesake without", 0.5, std::nullopt, true, 1,
         "состояние · люди: «Саша» - у тёзки голоса не было, отдал голос ему"},
        {"equal best", 0.9, 0.9, true, 0, "состояние · люди: «Саша» - это он же, голос 0.9"},
        {"second better", 0.8, 0.9, true, 1, "состояние · люди: «Саша» - это он же, голос 0.9"},
        {"nothing measured", 0.9, std::nullopt, false, 0, QStringLiteral("обрывок")},
    };
    // Each case takes a new voice, from 201 on, because ensure binds the voice it handles and a
    // bound voice would return its person without comparing prints.
    int voiceID = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Voiceprints::shared().setPrints({});
        const Person first = People::shared().add(QStringLiteral("Саша"));
        const Person second = People::shared().add(QStringLiteral("Саша"));
        // Only the two newest Sashas are namesakes: the older ones are renamed away.
        // A copy: each rename replaces the list being walked.
        const QList<Person> everyone = People::shared().list();
        for (const Person& person : everyone)
            if (person.id != first.id && person.id != second.id) People::shared().rename(person, QStringLiteral("Другой"));
        if (c.firstScore) seedPrint(first, 1, toward(0, 1, *c.firstScore));
        if (c.secondScore) seedPrint(second, 1, toward(0, 2, *c.secondScore));
        ++voiceID;
        // Without this seed the voice has nothing to compare, so even a print seeded at 0.9 plays
        // no part.
        if (c.measured) seedKnown(item, voiceID, axis(0));
        newJournal();
        const auto chosen = ensure(QStringLiteral("Саша"), voiceID);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->id, c.winner == 0 ? first.id : second.id);
        // For the unmeasured case the expected line is built here, because it contains the loop's
        // voice number.
        const QString line = c.measured ? c.line
                                        : QStringLiteral("состояние · голоса: голос %1 в записи %2 - речи 0.0 с, это обрывок")
                                              .arg(voiceID)
                                              .arg(item);
        EXPECT_EQ(newJournal(), QStringList{line});
    }
}

TEST_F(NamingTest, BoundVoicesAndBlankNames) {
    People& people = People::shared();
    // A blank name on an unbound voice binds nothing.
    EXPECT_EQ(ensure(QStringLiteral("   ")), std::nullopt);
    EXPECT_TRUE(people.list().isEmpty());

    // No namesake: a new person and only its own line.
    newJournal();
    people.name(voice(100, QString()), item, QStringLiteral("  Вера "));
    const Person vera = people.list().at(0);
    EXPECT_EQ(Library::shared().speakerPerson(100, item), vera.id);
    EXPECT_EQ(newJournal(), QStringList{QStringLiteral("действие · люди: завёл «Вера» (%1)").arg(People::shortID(vera.id))});

    // Bound: the same name changes nothing; another renames in place without touching prints.
    seedPrint(vera, item, axis(0));
    EXPECT_EQ(ensure(QStringLiteral("Вера")), vera);
    // A blank name is harmless once the voice is bound: the bound person comes back unchanged,
    // whereas an unbound voice gave nothing.
    EXPECT_EQ(ensure(QStringLiteral("   ")), vera);
    const auto renamed = ensure(QStringLiteral("Верочка"));
    EXPECT_EQ(renamed->name, QStringLiteral("Верочка"));
    EXPECT_EQ(Voiceprints::shared().prints()[0].name, QStringLiteral("Вера"));
    EXPECT_TRUE(newJournal().isEmpty());

    // name() of a bound voice renames the person everywhere, prints too.
    people.name(voice(100, QString()), item, QStringLiteral("Вероника"));
    EXPECT_EQ(Voiceprints::shared().prints()[0].name, QStringLiteral("Вероника"));

    // A binding to someone no longer in the directory counts as none.
    Library::shared().setSpeaker(QUuid::createUuid(), 101, item);
    const auto bound = ensure(QStringLiteral("Глеб"), 101);
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->name, QStringLiteral("Глеб"));
    // The dead binding is overwritten, so the next lookup of this voice finds Глеб.
    EXPECT_EQ(Library::shared().speakerPerson(101, item), bound->id);
}

} // namespace
