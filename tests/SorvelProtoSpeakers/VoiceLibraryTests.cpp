// The voice library's screen state over the real records library, people and voice prints in
// the test's home: its counted texts, the samples' moments, removing and restoring voices across
// a restart of the people store, and the reset of the whole speaker naming checked in the files.

#include "SorvelProto/Library/Library.h"
#include "SorvelProto/People/People.h"
#include "SorvelProto/People/SpeakerFaces.h"
#include "SorvelProto/RootState/AppState.h"
#include "SorvelProto/RootState/RootStateWiring.h"
#include "SorvelProto/Speakers/VoiceLibraryState.h"
#include "SpeakerFixture.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

// These functions are static and take plain numbers, so the test needs neither the fixture nor any
// stored data. Russian picks the word by the last digit, except that numbers ending in 11 to 14
// ignore it.
TEST(VoiceLibraryTexts, CountsTakeTheirForms) {
    // 12 and 14 end in digits that would otherwise call for "человека", and 111 shows that the
    // exception looks at the last two digits, not at the whole number.
    for (const qint64 n : {0, 1, 5, 11, 12, 14, 20, 21, 25, 111})
        EXPECT_EQ(VoiceLibraryState::peopleWord(n), "человек") << n;
    // 22 and 104 are the counterpart: their last digits are 2 and 4 and their last two digits lie
    // outside 11 to 14, so the digit decides again.
    for (const qint64 n : {2, 3, 4, 22, 104})
        EXPECT_EQ(VoiceLibraryState::peopleWord(n), "человека") << n;
    // The arguments are people, people whose voice is collected, and voices without a name. The
    // middle part is left out when it is zero, while zero unnamed voices turn into words of their
    // own instead of "без имени: 0".
    EXPECT_EQ(VoiceLibraryState::statusLine(3, 1, 5), "3 человека · голос собран у 1 · без имени: 5");
    EXPECT_EQ(VoiceLibraryState::statusLine(0, 0, 0), "0 человек · безымянных голосов нет");
    EXPECT_EQ(VoiceLibraryState::statusLine(21, 0, 2), "21 человек · без имени: 2");

    // Only the number of records sets the form here. After "в" the noun is singular for 1 and 21
    // and plural for 2 and 11, so a rule shared with peopleWord would give the wrong word for 2.
    const QList<std::tuple<int, int, QString>> sections{
        {1, 1, "1 в 1 записи"}, {7, 21, "7 в 21 записи"}, {5, 11, "5 в 11 записях"}, {3, 2, "3 в 2 записях"}};
    for (const auto& [voices, records, text] : sections)
        EXPECT_EQ(VoiceLibraryState::sectionCount(voices, records), text);

    // The line shows day and month only, so the year and the hour given here must not turn up in
    // it. The expected text is put together from the count and the word, which keeps the table to
    // the part that varies.
    const QDateTime day(QDate(2026, 3, 5), QTime(10, 0));
    for (const auto& [count, word] : QList<std::pair<int, QString>>{
             {1, "голос"}, {21, "голос"}, {2, "голоса"}, {4, "голоса"}, {24, "голоса"}, {5, "голосов"},
             {11, "голосов"}, {12, "голосов"}, {14, "голосов"}, {111, "голосов"}})
        EXPECT_EQ(VoiceLibraryState::groupLine(day, count), QStringLiteral("5 марта · %1 ").arg(count) + word);
}

// A card can be played only when something gives it a moment. nullopt means there is nothing to
// play, which differs from 0.0, the very start of a record.
TEST(VoiceLibraryTexts, ACardPlaysFromItsPrintElseItsFirstTarget) {
    VoicesScreen::Card bare;
    bare.person = Person{QUuid::createUuid(), "Анна", {}};
    EXPECT_EQ(VoiceLibraryState::playAt(bare), std::nullopt);
    bare.print = Voiceprints::Print{};
    EXPECT_EQ(VoiceLibraryState::playAt(bare), std::nullopt) << "a print without a moment";
    VoicesScreen::Card named;
    named.voiceName = "Марк";
    // With a target but no print the card's own moment is used. It has not been set yet, so the
    // answer is 0.0 and not nullopt.
    named.targets = {{1, Voice{100, "Марк", {}}}};
    EXPECT_EQ(VoiceLibraryState::playAt(named), 0.0);
    // Both moments are set, and to different values, so the result shows which wins: the print's
    // 4.5, not the card's 12.
    named.at = 12;
    named.print = Voiceprints::Print{};
    named.print->at = 4.5;
    EXPECT_EQ(VoiceLibraryState::playAt(named), 4.5);
}

namespace {

// The tests change state through the shared() stores and then often build a fresh People or
// SpeakerFaces, or decode the prints file. The fresh object knows only what was saved, so such a
// check fails if a change stayed in memory.
class VoiceLibraryTest : public test::SpeakerTest {
protected:
    // Notices reach the window's root state, as the application sends them.
    VoiceLibraryTest() { proto::RootStateWiring::install(); }
    // A clip file in the voices folder, by its name.
    QString newClip() {
        // mkpath also succeeds when the folder exists, so one test can ask for several clips. The
        // bytes written are no real audio, which is enough because the tests look only at whether
        // the file is there.
        QDir().mkpath(dataFile(QStringLiteral("Voices")));
        const QString clip = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".caf");
        writeData(QStringLiteral("Voices/") + clip, "clip");
        return clip;
    }
    // Evaluates first, so the line reflects changes made directly in the shared stores since the
    // last reading. Tests about immediate updates must call statusLine() themselves, or this
    // refresh would hide a missing one.
    QString status(VoiceLibraryState& library) {
        library.evaluate();
        return library.statusLine();
    }
};

} // namespace

// Voices 100 to 102 have one turn each and voice 103 has three, so the limit is tested from both
// sides: three voices are short and one is just long enough.
TEST_F(VoiceLibraryTest, ShortVoicesGoAndStayGoneAfterARestartUntilRestored) {
    const int item = addRecord("Созвон", {{voice(100, "Спикер 1"), "0:00", "раз"},
                                          {voice(101, "Спикер 2"), "0:02", "два"},
                                          {voice(102, "Спикер 3"), "0:04", "три"},
                                          {voice(103, "Спикер 4"), "0:06", "раз"},
                                          {voice(103, "Спикер 4"), "0:08", "два"},
                                          {voice(103, "Спикер 4"), "0:10", "три"}});
    VoiceLibraryState library;
    EXPECT_EQ(library.shortCount(), 3) << "a voice of exactly three turns is not short";
    EXPECT_EQ(library.unnamedCount(), "4 в 1 записи");
    EXPECT_EQ(status(library), "0 человек · без имени: 4");
    // Three of the four unnamed voices go, which leaves 4 - 3 = 1 in the status and 3 in the line
    // about removed ones.
    library.hideShort();
    EXPECT_EQ(status(library), "0 человек · без имени: 1");
    EXPECT_EQ(library.hiddenLine(), "Убрано из списков: 3");

    // A second People stands in for the restart: it loads the file and does not see the shared
    // object's memory. The keys have the form item:voice, so the same voice number in another
    // record is a different entry.
    People restarted;
    EXPECT_EQ(restarted.hidden(), (QSet<QString>{QStringLiteral("%1:100").arg(item), QStringLiteral("%1:101").arg(item),
                                                 QStringLiteral("%1:102").arg(item)}))
        << "kept in the people file";
    // Restoring must be saved as well, hence another new People at the end; with only the shared
    // store emptied, the voices would vanish again at the next start.
    library.restoreHidden();
    EXPECT_EQ(status(library), "0 человек · без имени: 4");
    EXPECT_EQ(library.hiddenLine(), "");
    EXPECT_TRUE(People().hidden().isEmpty());
}

// The screen reads the lists again on the change itself, with no later change to bring it up to date.
TEST_F(VoiceLibraryTest, ARemovalAndARestoreShowAtOnce) {
    const int item = addRecord("Созвон", {{voice(100, "Спикер 1"), "0:00", "раз"}, {voice(101, "Спикер 2"), "0:02", "два"}});
    VoiceLibraryState library;
    EXPECT_EQ(library.unnamedCount(), "2 в 1 записи");
    // Nothing calls evaluate() between the change and the checks. hide() and restoreHidden() have
    // to refresh the lists on their own, and going through status() here would make the test pass
    // without that.
    library.hide(People::voiceKey(item, 100));
    EXPECT_EQ(library.unnamedCount(), "1 в 1 записи");
    EXPECT_EQ(library.statusLine(), "0 человек · без имени: 1");
    library.restoreHidden();
    EXPECT_EQ(library.unnamedCount(), "2 в 1 записи");
}

TEST_F(VoiceLibraryTest, TheResetClearsNamesHiddenVoicesAndPrintsButKeepsThePeople) {
    const Person anna = People::shared().add("Анна");
    // This overload gives Anna a role in a project. It is there to be found again after the reset,
    // which must not touch people or roles.
    People::shared().add("CEO", "Север", anna);
    const int item = addRecord("Созвон", {{voice(100, "Спикер 1"), "0:00", "раз"}, {voice(101, "Спикер 2"), "0:05", "два"}});
    const int other = addRecord("Ещё", {{voice(100, "Спикер 1"), "0:00", "раз"}});
    Library::shared().setSpeaker(anna.id, 100, item);
    // Of the three voices in the two records, one is bound to Anna and one is hidden, so a single
    // unnamed voice remains for the first status line.
    People::shared().hide(item, voice(101, "Спикер 2"), true);
    const QString clip = QStringLiteral("%1.caf").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    QDir().mkpath(dataFile(QStringLiteral("Voices")));
    writeData(QStringLiteral("Voices/") + clip, "clip");
    // The two prints last 18 and 14 seconds and come from different records, 32 seconds together,
    // which counts as a collected voice. The second has no clip, so the reset also meets a print
    // without a file to delete.
    std::vector<Voiceprints::Print> prints{{"Анна", anna.id, axis(0), item, clip, 1.0, 18.0, QDateTime::currentDateTime()},
                                           {"Анна", anna.id, axis(1), other, std::nullopt, 1.0, 14.0,
                                            QDateTime::currentDateTime()}};
    Voiceprints::shared().setPrints(prints);
    VoiceLibraryState library;
    EXPECT_EQ(status(library), "1 человек · голос собран у 1 · без имени: 1") << "32 s from two records";

    // Starting a reset only raises the question. The binding is checked after the cancel to show
    // that nothing was cleared ahead of the answer.
    library.startReset();
    EXPECT_TRUE(library.resetting());
    library.cancelReset();
    EXPECT_FALSE(library.resetting());
    EXPECT_EQ(Library::shared().speakerPerson(100, item), anna.id) << "the cancel changes nothing";

    library.startReset();
    library.reset();
    EXPECT_FALSE(library.resetting());
    EXPECT_EQ(Library::shared().speakerPerson(100, item), std::nullopt);
    // The turn shows the label the record was created with, so the reset brings back the original
    // name instead of leaving the voice blank.
    EXPECT_EQ(Library::shared().turns(item).first().voice.name, "Спикер 1");
    // Checked twice, in the live store and in a newly loaded one, because the set could be cleared
    // in memory and still come back from the file.
    EXPECT_TRUE(People::shared().hidden().isEmpty());
    EXPECT_TRUE(People().hidden().isEmpty()) << "the people file holds no removed voice";
    EXPECT_TRUE(Voiceprints::shared().prints().empty());
    EXPECT_FALSE(QFile::exists(dataFile(QStringLiteral("Voices/") + clip)));
    EXPECT_EQ(People::shared().roles(anna).size(), 1) << "people and roles stay";
    EXPECT_TRUE(journal().join('\n').contains("спикеры: разметка сброшена - имена сняты, метки диаризации вернулись"));
    // Now all three voices are unnamed: the one that was hidden, the one Anna lost and the one in
    // the other record. Anna still counts as a person, but without prints the part about collected
    // voices disappears.
    EXPECT_EQ(status(library), "1 человек · без имени: 3");
    EXPECT_TRUE(Voiceprints::decode(dataBytes(Voiceprints::fileName)).empty());
    // The notice arrives in the window's state only because the fixture's constructor installed
    // the wiring.
    EXPECT_EQ(AppState::shared().undoNotice().value_or(QString()), "Разметка спикеров сброшена");
}

TEST_F(VoiceLibraryTest, APrintsFileThatCannotBeEmptiedIsSaidAndNotCalledAReset) {
    const Person anna = People::shared().add("Анна");
    const int item = addRecord("Созвон", {{voice(100, "Анна"), "0:00", "раз"}});
    // Without a stored print there would be nothing to erase, and the failure below would say
    // little.
    seedPrint(anna, item, axis(0));
    // A folder where the file goes: the empty file cannot take its place.
    QFile::remove(dataFile(Voiceprints::fileName));
    // The inner folder keeps the directory from being empty, so neither a rename over it nor a
    // plain directory removal can succeed. Unlike taking away write permission, this also holds
    // when the tests run as a privileged user.
    QDir().mkpath(dataFile(Voiceprints::fileName) + QStringLiteral("/inside"));
    VoiceLibraryState library;
    library.reset();
    // value_or turns a missing notice into an empty text, so the next check fails with a message
    // instead of throwing.
    const QString notice = AppState::shared().undoNotice().value_or(QString());
    EXPECT_TRUE(notice.startsWith("Не удалось стереть образцы голосов: ")) << notice.toStdString();
    // The reason comes from the system and may vary, so the test asks only that something follows
    // the prefix.
    EXPECT_GT(notice.size(), QStringLiteral("Не удалось стереть образцы голосов: ").size()) << "with the reason";
    EXPECT_TRUE(journal().join('\n').contains("голоса: справочник не стёрт - "));
    // The failure and the success line exclude each other; a journal with both would claim the
    // voices were erased while the file could not be replaced.
    EXPECT_FALSE(journal().join('\n').contains("голоса: справочник очищен"));
}

TEST_F(VoiceLibraryTest, ForgettingANameTakesItsClipsWithIt) {
    QDir().mkpath(dataFile(QStringLiteral("Voices")));
    const QString clip = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".caf");
    writeData(QStringLiteral("Voices/") + clip, "clip");
    // The print has a name but no person, and record 5 is never created here: forgetting works
    // from the prints alone and needs no record behind them.
    Voiceprints::shared().setPrints({{"Марк", std::nullopt, axis(0), 5, clip, 1.0, 10.0, QDateTime::currentDateTime()}});
    Voiceprints::shared().forget(QStringLiteral("Марк"));
    EXPECT_TRUE(Voiceprints::shared().prints().empty());
    EXPECT_FALSE(QFile::exists(dataFile(QStringLiteral("Voices/") + clip)));
}

TEST_F(VoiceLibraryTest, ForgettingACardActsAtOnceOnThePersonOrOnTheName) {
    QDir().mkpath(dataFile(QStringLiteral("Voices")));
    const Person anna = People::shared().add("Анна");
    const Person vera = People::shared().add("Вера");
    People::shared().add("Юрист", "Сделка", anna);
    // Марк speaks in both records and is bound to nobody, while Анна and Вера are bound below.
    // That gives one card kept by person and one kept by name only, and Вера as the one who must
    // lose nothing.
    const int item = addRecord("Созвон", {{voice(100, "Анна"), "0:00", "раз"},
                                          {voice(101, "Марк"), "0:02", "два"},
                                          {voice(102, "Вера"), "0:04", "три"}});
    const int other = addRecord("Ещё", {{voice(101, "Марк"), "0:00", "раз"}});
    Library::shared().setSpeaker(anna.id, 100, item);
    Library::shared().setSpeaker(vera.id, 102, item);
    QImage face(8, 8, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before being stored.
    face.fill(Qt::red);
    SpeakerFaces::shared().put(face, anna);
    SpeakerFaces::shared().store(face, QStringLiteral("Марк"));
    SpeakerFaces::shared().put(face, vera);
    const QString annaClip = newClip(), markClip = newClip(), veraClip = newClip();
    const QDateTime now = QDateTime::currentDateTime();
    // Each print gets its own clip, so a deletion that reaches too far shows up as a missing file
    // of someone else.
    Voiceprints::shared().setPrints({{"Анна", anna.id, axis(0), item, annaClip, 1.0, 18.0, now},
                                     {"Марк", std::nullopt, axis(1), item, markClip, 1.0, 10.0, now},
                                     {"Вера", vera.id, axis(2), item, veraClip, 1.0, 12.0, now}});
    VoiceLibraryState library;
    library.evaluate();
    const auto cardIDs = [&] {
        QStringList ids;
        for (const VoicesScreen::Card& card : library.cards()) ids.append(card.id());
        return ids;
    };
    // A person's card is known by the id in upper case without braces, a name's card by "имя:" and
    // the name in lower case, so "Марк" becomes "имя:марк". Another spelling would not match these
    // ids.
    const QString annaCard = anna.id.toString(QUuid::WithoutBraces).toUpper();
    ASSERT_TRUE(cardIDs().contains(annaCard));
    ASSERT_TRUE(cardIDs().contains("имя:марк"));
    // Reads the names from the saved file on each call, in stored order, so the comparisons below
    // also check that the remaining prints keep their order.
    const auto printNames = [this] {
        QStringList names;
        for (const Voiceprints::Print& print : Voiceprints::decode(dataBytes(Voiceprints::fileName)))
            names.append(print.name);
        return names;
    };
    const auto clipExists = [this](const QString& clip) { return QFile::exists(dataFile(QStringLiteral("Voices/") + clip)); };

    // Forgetting a person removes the card, the person, the roles, the binding, the print with its
    // clip and the picture. Each is checked separately since they are kept in different places.
    library.forget(annaCard);
    library.evaluate();
    EXPECT_FALSE(cardIDs().contains(annaCard)) << "the card leaves with the person";
    const People reloaded;
    EXPECT_FALSE(reloaded.person(QStringLiteral("Анна")).has_value());
    EXPECT_TRUE(reloaded.roles(anna).isEmpty());
    EXPECT_EQ(Library::shared().speakerPerson(100, item), std::nullopt);
    EXPECT_EQ(printNames(), (QStringList{"Марк", "Вера"}));
    EXPECT_FALSE(clipExists(annaClip));
    // Wrapping the person in std::optional selects the lookup by person; a picture kept for a bare
    // name is looked up by text, as for Марк below.
    EXPECT_FALSE(SpeakerFaces::shared().image(std::optional<Person>(anna)).has_value());
    EXPECT_TRUE(SpeakerFaces::shared().image(std::optional<Person>(vera)).has_value()) << "others keep theirs";

    // A name has no person to delete, so its voices are hidden instead. Voice 101 occurs in two
    // records and gives two keys, though the card was forgotten once.
    library.forget("имя:марк");
    EXPECT_EQ(printNames(), QStringList{"Вера"});
    EXPECT_FALSE(clipExists(markClip));
    EXPECT_TRUE(clipExists(veraClip));
    EXPECT_FALSE(SpeakerFaces::shared().image(QStringLiteral("Марк")).has_value());
    EXPECT_EQ(People().hidden(), (QSet<QString>{People::voiceKey(item, 101), People::voiceKey(other, 101)}))
        << "every voice of the name is hidden, in the people file";
    EXPECT_EQ(Library::shared().turns(other).first().voice.name, "Марк") << "the records keep the name";
    EXPECT_TRUE(People().person(QStringLiteral("Вера")).has_value());
}

// The library's start-up pass makes people of the names it finds on unbound voices; a name the
// user forgot before the pass ran hid its voices, and the pass leaves them nobody's. (A restart
// itself keeps no unbound name: restored voices are "Собеседник n", so the pass is what to test.)
TEST_F(VoiceLibraryTest, AForgottenNameIsNoPersonAfterTheStartUpPass) {
    const int item = addRecord("Созвон", {{voice(100, "Марк"), "0:00", "раз"}, {voice(101, "Вера"), "0:02", "два"}});
    const int other = addRecord("Ещё", {{voice(100, "Марк"), "0:00", "раз"}});
    VoiceLibraryState library;
    library.evaluate();
    library.forget("имя:марк");
    // Running the event loop gives the start-up pass its chance to work. The name has to be
    // forgotten before this, or the pass would already have made a person of it.
    test::spin(std::chrono::milliseconds(50));
    Library& records = Library::shared();
    EXPECT_EQ(records.speakerPerson(100, item), std::nullopt);
    EXPECT_EQ(records.speakerPerson(100, other), std::nullopt);
    const People reloaded;
    EXPECT_FALSE(reloaded.person(QStringLiteral("Марк")).has_value()) << "the forgotten name is nobody";
    // Вера proves that the pass really ran; without her, the checks on Марк would also hold if
    // nothing had happened at all.
    const std::optional<Person> vera = reloaded.person(QStringLiteral("Вера"));
    ASSERT_TRUE(vera.has_value()) << "a name nobody forgot still becomes a person";
    EXPECT_EQ(records.speakerPerson(101, item), vera->id);
}

TEST_F(VoiceLibraryTest, APersonsSamplesSplitOffIntoASecondCardAndDropTheirPrintWithItsClip) {
    QDir().mkpath(dataFile(QStringLiteral("Voices")));
    const auto clipExists = [this](const QString& clip) { return QFile::exists(dataFile(QStringLiteral("Voices/") + clip)); };
    const Person anna = People::shared().add("Анна");
    const Person vera = People::shared().add("Вера");
    // Anna has three turns here, one in the second record and two in the third, so every row has
    // its own count. Марк's turn in between must not be added to hers.
    const int first = addRecord("Созвон", {{voice(100, "Анна"), "0:00", "раз"},
                                           {voice(101, "Марк"), "0:02", "два"},
                                           {voice(100, "Анна"), "0:04", "три"},
                                           {voice(100, "Анна"), "0:06", "четыре"}});
    const int second = addRecord("Планёрка", {{voice(100, "Анна"), "0:00", "раз"}});
    const int third = addRecord("Обзор", {{voice(300, "Анна"), "0:00", "раз"}, {voice(300, "Анна"), "0:03", "два"}});
    // The third record uses voice number 300, the others 100. It also gets no print, which makes
    // it the sample that has no clip.
    for (const int item : {first, second, third}) Library::shared().setSpeaker(anna.id, item == third ? 300 : 100, item);
    const QString firstClip = newClip(), secondClip = newClip();
    const QDateTime now = QDateTime::currentDateTime();
    Voiceprints::shared().setPrints({{"Анна", anna.id, axis(0), first, firstClip, 1.0, 12.0, now},
                                     {"Анна", anna.id, axis(1), second, secondClip, 2.0, 8.0, now}});
    // Kept as raw bytes, so that a drop with nothing to remove can be shown to leave the file
    // exactly as it was.
    const QByteArray printsBefore = dataBytes(Voiceprints::fileName);

    VoiceLibraryState library;
    const QString annaCard = anna.id.toString(QUuid::WithoutBraces).toUpper();
    const QString veraCard = vera.id.toString(QUuid::WithoutBraces).toUpper();
    const auto rows = [&] {
        QList<QVariantMap> found;
        for (const QVariant& row : library.samples()) found.append(row.toMap());
        return found;
    };
    // Asks for fresh rows on each call, so it can be used after every change. An empty map means
    // the record is not listed, which the check after the split relies on.
    const auto row = [&](int item) {
        for (const QVariantMap& found : rows())
            if (found.value("item").toInt() == item) return found;
        return QVariantMap{};
    };
    EXPECT_TRUE(rows().isEmpty()) << "nothing is open";
    library.toggleOpened("имя:марк");
    EXPECT_FALSE(library.opened().has_value()) << "a name card has no samples";
    library.toggleOpened(annaCard);
    ASSERT_EQ(rows().size(), 3);
    // A sample with a clip plays that clip; one without falls back to the record, and the hint
    // changes along with it. The counts 3, 1 and 2 also cover both "реплики" and "реплика".
    const QList<std::tuple<int, QString, QString, QString, QString>> expected{
        {first, "Созвон", "3 реплики", "clip", "Послушать этот голос"},
        {second, "Планёрка", "1 реплика", "clip", "Послушать этот голос"},
        {third, "Обзор", "2 реплики", "record", "Послушать в записи"}};
    for (const auto& [item, title, turns, listen, hint] : expected) {
        const QVariantMap found = row(item);
        EXPECT_EQ(found.value("title").toString(), title);
        EXPECT_EQ(found.value("turns").toString(), turns) << title.toStdString();
        EXPECT_EQ(found.value("listen").toString(), listen) << title.toStdString();
        EXPECT_EQ(found.value("hint").toString(), hint) << title.toStdString();
        EXPECT_TRUE(found.value("split").toBool()) << "more than one sample";
    }
    EXPECT_EQ(row(first).value("clip").toString(), firstClip);

    library.dropSample(third);
    EXPECT_EQ(dataBytes(Voiceprints::fileName), printsBefore) << "a record that gave no print changes nothing";
    // Dropping a sample deletes the print and its clip but not the binding. The row therefore
    // stays, and its source changes from the clip to the record.
    library.dropSample(first);
    const std::vector<Voiceprints::Print> kept = Voiceprints::decode(dataBytes(Voiceprints::fileName));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().fromItem, second);
    EXPECT_FALSE(clipExists(firstClip)) << "the removed print's clip goes with it";
    EXPECT_TRUE(clipExists(secondClip));
    EXPECT_EQ(Library::shared().speakerPerson(100, first), anna.id) << "the voice stays the person's";
    ASSERT_EQ(rows().size(), 3) << "the sample stays listed";
    EXPECT_EQ(row(first).value("listen").toString(), "record");
    EXPECT_EQ(row(first).value("hint").toString(), "Послушать в записи");

    // Splitting makes a new person with the same name and moves this one voice over, together with
    // its print. The clip file must survive, since the moved print still uses it.
    library.splitSample(second, 100);
    const People reloaded;
    QList<Person> annas;
    for (const Person& person : reloaded.list())
        if (person.name == "Анна") annas.append(person);
    ASSERT_EQ(annas.size(), 2) << "a second person of that name, in the people file";
    // The order of the people list is not assumed: the new person is whichever of the two does not
    // have Anna's id.
    const Person split = annas.at(0).id == anna.id ? annas.at(1) : annas.at(0);
    EXPECT_EQ(Library::shared().speakerPerson(100, second), split.id);
    EXPECT_EQ(Library::shared().speakerPerson(100, first), anna.id);
    const std::vector<Voiceprints::Print> moved = Voiceprints::decode(dataBytes(Voiceprints::fileName));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved.front().person, split.id) << "the print went with the voice";
    EXPECT_TRUE(clipExists(secondClip));
    QStringList names;
    for (const VoicesScreen::Card& card : library.cards()) names.append(card.displayName());
    EXPECT_EQ(names.count("Анна"), 2) << "a second card of the same name";
    // Three samples less the one split off leaves two, and the card that was open is still Anna's.
    ASSERT_EQ(rows().size(), 2);
    EXPECT_TRUE(row(second).isEmpty()) << "the split sample left this person";

    // The new person has just one sample, and splitting it off again would leave a person without
    // voices, so the row does not offer it.
    library.toggleOpened(split.id.toString(QUuid::WithoutBraces).toUpper());
    ASSERT_EQ(rows().size(), 1) << "opening another card's samples closes the first's";
    EXPECT_FALSE(rows().front().value("split").toBool()) << "a lone sample cannot be split off";
    library.toggleOpened(veraCard);
    EXPECT_TRUE(rows().isEmpty()) << "a person heard nowhere has no samples";
    // A second toggle of the same card closes it. The empty rows before could not show this, as an
    // open card without samples looks the same, so opened() is checked.
    library.toggleOpened(veraCard);
    EXPECT_FALSE(library.opened().has_value());
}

TEST_F(VoiceLibraryTest, ThePictureMenuOfACardActsOnThePersonOrTheName) {
    const Person anna = People::shared().add("Анна");
    // No person is added for Марк, so the card exists by name only and the contacts choice below
    // has no person to report.
    addRecord("Созвон", {{voice(101, "Марк"), "0:02", "два"}});
    QImage face(8, 8, QImage::Format_RGB32);
    face.fill(Qt::red);
    SpeakerFaces::shared().put(face, anna);
    SpeakerFaces::shared().store(face, QStringLiteral("Марк"));
    VoiceLibraryState library;
    const QString annaCard = anna.id.toString(QUuid::WithoutBraces).toUpper();

    library.toggleFace(annaCard);
    // Opening the second menu without closing the first must replace it, since one value holds the
    // card whose menu is open.
    library.toggleFace("имя:марк");
    EXPECT_EQ(library.faceForValue(), QVariant("имя:марк")) << "one picture menu at a time";
    library.faceChosen("имя:марк", "contacts");
    EXPECT_FALSE(library.faceForValue().isValid()) << "a choice closes the menu";
    EXPECT_EQ(library.fromContactsValue(), QVariant("Марк"));
    EXPECT_EQ(library.contactsPerson(), "") << "nobody bears the name";
    library.closeContacts();
    library.faceChosen(annaCard, "contacts");
    // The person is given here as the plain lower-case id, unlike the card's own id, which is in
    // upper case.
    EXPECT_EQ(library.contactsPerson(), anna.id.toString(QUuid::WithoutBraces));
    library.closeContacts();
    EXPECT_FALSE(library.fromContactsValue().isValid());

    // Confirms that there is a picture before the clearing, so the checks after it show a real
    // change.
    EXPECT_TRUE(library.hasPicture(annaCard));
    library.faceChosen(annaCard, "clear");
    // A new SpeakerFaces reads from disk, so a picture removed only from the shared store's memory
    // would still be found. Марк's picture stays, which shows that clearing reaches one card.
    EXPECT_FALSE(SpeakerFaces().image(std::optional<Person>(anna)).has_value()) << "the person's picture file";
    EXPECT_TRUE(SpeakerFaces().image(QStringLiteral("Марк")).has_value());
    library.faceChosen("имя:марк", "clear");
    EXPECT_FALSE(SpeakerFaces().image(QStringLiteral("Марк")).has_value());
    // The open screen state has to agree with the files, not only a newly loaded store.
    EXPECT_FALSE(library.hasPicture("имя:марк"));
}
