// The speakers tab in the record screen of the real window (offscreen), with the real player on a
// private sound server and the real library, people and voice prints files in the test's data
// folder; the voice prints' scores come from measurements seeded in the store. Each case is its
// own process, so the shared objects are its own too.

#include "SpeakersWindowFixture.h"
#include "TextPrinting.h"
#include "Library/Library.h"
#include "Library/LibraryHooks.h"
#include "Library/LibraryStore.h"
#include "People/People.h"
#include "People/SpeakerFaces.h"
#include "People/VoiceClip.h"
#include "Playback/Playback.h"
#include "RootState/AppState.h"
#include "SorvelStorage/SorvelStorage.h"
#include "People/VoiceRecognition.h"
#include "People/Voiceprints.h"
#include "support/EventLoop.h"
#include "support/SceneItems.h"
#include "support/Tone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_JournalPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_RecordsPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PeoplePlugin)

using namespace sorvel;
using namespace sorvel::proto;

namespace {

class SpeakersWindowTest : public test::SpeakersWindowWorld {
protected:
    SpeakersWindowTest() {
        // The shared library and people stores outlive each test: they start from this test's
        // home, the directory last, as its migration reads the others.
        VoiceRecognition::shared().reset();
        Library::shared().reopen();
        if (Voiceprints* prints = Voiceprints::existing()) prints->reopen();
        if (SpeakerFaces* faces = SpeakerFaces::existing()) faces->reopen();
        if (People* people = People::existing()) people->reopen();
        QDir().mkpath(QFileInfo(audio).absolutePath());
        test::Tone{440, 20, 48000, 1, 0.2}.writeWav(audio);

        Library& library = Library::shared();
        library.hideIntroduction();
        const Voice one{1, QStringLiteral("Спикер 1"), Voice::shade(0.9)};
        const Voice two{2, QStringLiteral("Спикер 2"), Voice::shade(0.6)};
        id = test::finishedRecording(
            library, QStringLiteral("S-speakers"), QStringLiteral("Планёрка"), QDateTime::currentDateTime(), 20, audio,
            {{freshID(), one, one.name, std::nullopt, QStringLiteral("Начнём с плана"), "00:00"},
             {freshID(), two, two.name, std::nullopt, QStringLiteral("Согласна, давай по пунктам"), "00:04"},
             {freshID(), one, one.name, std::nullopt, QStringLiteral("Первый пункт бюджет на весь год"), "00:08"},
             {freshID(), two, two.name, std::nullopt, QStringLiteral("Хорошо"), "00:14"}});
        anna = People::shared().add(QStringLiteral("Анна"));
        std::vector<Voiceprints::Print> prints{{anna.name, anna.id, test::voiceAlong(0, 1, 1), 9000, std::nullopt, 1.0, 20.0,
                                                QDateTime::currentDateTimeUtc()}};
        Voiceprints::shared().setPrints(prints);
        Voiceprints::shared().known()[People::voiceKey(id, 1)] = {test::voiceAlong(0, 1, 0.9), 1.0, 1.0, 20.0};
        Voiceprints::shared().known()[People::voiceKey(id, 2)] = {test::voiceAlong(2, 3, 0.9), 1.0, 1.0, 20.0};

        openWindow(id);
        if (!window) return;
        click(QStringLiteral("detail.tab.speakers"));
        test::waitUntil([this] { return shown(QStringLiteral("detail.speakersPanel")); });
    }

    void type(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window, c == u' ' ? Qt::Key_Space : Qt::Key_A, QString(c), Qt::NoModifier);
        test::spin(std::chrono::milliseconds(50));
    }
    QStringList turnNames() const {
        QStringList names;
        for (const Turn& turn : Library::shared().turns(id))
            names.append(turn.voice.name);
        return names;
    }
    QByteArray libraryFile() const {
        Library::shared().flush();
        QFile file(LibraryStore::fileURL());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The entry of a row's menu whose title is that text.
    void chooseFrom(const QString& menu, const QString& title) {
        click(menu);
        QQuickItem* trigger = item(menu);
        ASSERT_NE(trigger, nullptr);
        const QVariantList entries = trigger->property("entries").toList();
        for (const QVariant& entry : entries)
            if (entry.toMap().value("title").toString() == title) {
                click(menu + QStringLiteral(".entry.") + entry.toMap().value("index").toString());
                return;
            }
        FAIL() << "no entry " << title.toStdString() << " in " << menu.toStdString();
    }

    QString audio = home.path() + QStringLiteral("/Recordings/S-speakers/mixed.wav");
    int id = 0;
    Person anna;
};

} // namespace

TEST_F(SpeakersWindowTest, TheSuggestionNamesTheVoiceAndUndoTakesItBack) {
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(shown(QStringLiteral("detail.speakersPanel")));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("speakers.row.1.guess")); }));
    EXPECT_EQ(text(QStringLiteral("speakers.row.1.guess")), "Похоже, это Анна · голос совпадает на 75%");
    EXPECT_FALSE(shown(QStringLiteral("speakers.row.2.guess")));

    click(QStringLiteral("speakers.row.1.guess.yes"));
    EXPECT_EQ(turnNames(), (QStringList{"Анна", "Спикер 2", "Анна", "Спикер 2"}));
    EXPECT_TRUE(QString::fromUtf8(libraryFile()).contains(anna.id.toString(QUuid::WithoutBraces), Qt::CaseInsensitive));
    EXPECT_FALSE(shown(QStringLiteral("speakers.row.1.guess")));
    AppState::shared().undo();
    settle();
    EXPECT_EQ(AppState::shared().undoNotice(), "Отменено: назначение спикера");
    EXPECT_EQ(turnNames(), (QStringList{"Спикер 1", "Спикер 2", "Спикер 1", "Спикер 2"}));
    EXPECT_FALSE(QString::fromUtf8(libraryFile()).contains(anna.id.toString(QUuid::WithoutBraces), Qt::CaseInsensitive));
}

// Fault mended: «Файлом с диска» opened Qt Quick's own dialog, whose rows wrote sizes and dates
// in English. It opens the open panel, and the chosen picture is the voice's.
TEST_F(SpeakersWindowTest, AVoicesPictureFromDiskIsChosenInTheOpenPanel) {
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(SpeakerFaces().image(QStringLiteral("Спикер 2")).has_value());
    const PicturePanel panel = choosePicture(QStringLiteral("speakers.row.2.avatar"),
                                             pictureFile(home.path() + QStringLiteral("/Второй.png")));
    EXPECT_EQ(panel.title, QStringLiteral("Картинка для Спикер 2"));
    EXPECT_TRUE(readsInRussian(panel.row)) << panel.row.join(" | ").toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return SpeakerFaces().image(QStringLiteral("Спикер 2")).has_value(); }));
}

TEST_F(SpeakersWindowTest, ATypedNameMakesAPersonAndTheSheetAddsTheirRole) {
    ASSERT_NE(window, nullptr);
    chooseFrom(QStringLiteral("speakers.row.2.naming"), QStringLiteral("Ввести своё…"));
    ASSERT_TRUE(shown(QStringLiteral("speakers.row.2.field")));
    EXPECT_EQ(text(QStringLiteral("speakers.row.2.field")), "Спикер 2");
    item(QStringLiteral("speakers.row.2.field"))->forceActiveFocus();
    item(QStringLiteral("speakers.row.2.field"))->setProperty("text", QString());
    type(QStringLiteral("Вера"));
    click(QStringLiteral("speakers.row.2.done"));
    ASSERT_TRUE(test::waitUntil([] { return People::shared().person(QStringLiteral("Вера")).has_value(); }));
    ASSERT_TRUE(test::waitUntil([&] { return turnNames().at(1) == "Вера"; }));
    EXPECT_TRUE(QString::fromUtf8(test::dataFileBytes(QStringLiteral("proto-people.json"))).contains("Вера"));

    click(QStringLiteral("speakers.row.2.roles"));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("personSheet")); }));
    EXPECT_EQ(text(QStringLiteral("personSheet.heading")), "Вера");
    type(QStringLiteral("Юрист"));
    click(QStringLiteral("personSheet.save"));
    EXPECT_FALSE(shown(QStringLiteral("personSheet")));
    const QString people = QString::fromUtf8(test::dataFileBytes(QStringLiteral("proto-people.json")));
    EXPECT_TRUE(people.contains("Юрист")) << people.toStdString();
}

TEST_F(SpeakersWindowTest, AMergeUndoesToTheOldTurnsAndALineGoesToANewSpeaker) {
    ASSERT_NE(window, nullptr);
    const QList<Turn> before = Library::shared().turns(id);
    chooseFrom(QStringLiteral("speakers.row.2.more"), QStringLiteral("Спикер 1"));
    EXPECT_EQ(turnNames(), (QStringList{"Спикер 1", "Спикер 1", "Спикер 1", "Спикер 1"}));
    EXPECT_FALSE(shown(QStringLiteral("speakers.row.2")));
    AppState::shared().undo();
    settle();
    EXPECT_EQ(AppState::shared().undoNotice(), "Отменено: объединение спикеров");
    EXPECT_EQ(Library::shared().turns(id), before) << "the turns come back with their ids";

    click(QStringLiteral("speakers.row.1.name"));
    ASSERT_TRUE(shown(QStringLiteral("speakers.turns.1")));
    chooseFrom(QStringLiteral("speakers.turn.1.move"), QStringLiteral("Новому спикеру"));
    EXPECT_EQ(turnNames(), (QStringList{"Спикер 1", "Спикер 2", "Спикер 3", "Спикер 2"}));
    EXPECT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("speakers.row.3")); }));
}

TEST_F(SpeakersWindowTest, ListeningPlaysSixSecondsOfThisRecord) {
    if (!test::inAProcessOfItsOwn()) return;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(test::waitUntil([] { return Playback::shared().stateKind() == Playback::Ready; }));
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("speakers.row.1.listen"))->isEnabled(); }));
    click(QStringLiteral("speakers.row.1.listen"));
    ASSERT_TRUE(test::waitUntil([] { return Playback::shared().playing(); }));
    EXPECT_EQ(Playback::shared().stateItemID(), id);
    EXPECT_GE(Playback::shared().position(), 8 - 0.5) << "from the voice's longest line";
    ASSERT_TRUE(test::waitUntil([] { return !Playback::shared().playing(); }, std::chrono::seconds(15)));
    // The excerpt pauses by itself after six seconds of wall time; a loaded sound server may have
    // played a little less of them, never more.
    EXPECT_GT(Playback::shared().position(), 8.5);
    EXPECT_LE(Playback::shared().position(), 14.5);
}

TEST_F(SpeakersWindowTest, TheVoiceLibraryOfTheAddScreenRemovesASampleAndSplitsAnotherOff) {
    ASSERT_NE(window, nullptr);
    Library::shared().setSpeaker(anna.id, 1, id);
    Library::shared().setSpeaker(anna.id, 2, id);
    const QString clip = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".caf");
    const QString clipFile = storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Voices/") + clip;
    QDir().mkpath(QFileInfo(clipFile).absolutePath());
    {
        QFile file(clipFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("clip");
    }
    Voiceprints::shared().setPrints(
        {{anna.name, anna.id, test::voiceAlong(0, 1, 1), id, clip, 1.0, 20.0, QDateTime::currentDateTimeUtc()}});
    const QString card = QStringLiteral("voicesScreen.card.") + anna.id.toString(QUuid::WithoutBraces).toUpper();
    const QString first = QStringLiteral("voicesScreen.sample.%1:1").arg(id);
    const QString second = QStringLiteral("voicesScreen.sample.%1:2").arg(id);

    ASSERT_NO_FATAL_FAILURE(openVoiceLibrary());
    click(card + QStringLiteral(".expand"));
    ASSERT_TRUE(test::waitUntil([&] { return shown(first) && shown(second); }));
    EXPECT_EQ(item(first + QStringLiteral(".listen"))->property("hint").toString(), "Послушать этот голос");

    click(first + QStringLiteral(".drop"));
    ASSERT_TRUE(test::waitUntil([] { return Voiceprints::shared().prints().empty(); }));
    EXPECT_FALSE(QFile::exists(clipFile)) << "the print's clip goes with it";
    EXPECT_TRUE(Voiceprints::decode(test::dataFileBytes(Voiceprints::fileName)).empty());
    ASSERT_TRUE(test::waitUntil(
        [&] { return item(first + QStringLiteral(".listen"))->property("hint").toString() == "Послушать в записи"; }));
    EXPECT_EQ(Library::shared().speakerPerson(1, id), anna.id) << "the voice stays the person's";

    click(second + QStringLiteral(".split"));
    ASSERT_TRUE(test::waitUntil([&] { return !shown(second); }));
    const std::optional<QUuid> split = Library::shared().speakerPerson(2, id);
    ASSERT_TRUE(split.has_value());
    EXPECT_NE(*split, anna.id);
    const People reloaded;
    EXPECT_EQ(reloaded.person(*split).value_or(Person{}).name, "Анна") << "a second person of that name, in the file";
    EXPECT_TRUE(test::waitUntil([&] {
        return shown(QStringLiteral("voicesScreen.card.") + split->toString(QUuid::WithoutBraces).toUpper());
    })) << "and a second card";
}

TEST_F(SpeakersWindowTest, ACardsClipPlaysOnThePressAndStopsOnTheNext) {
    if (!test::inAProcessOfItsOwn()) return;
    ASSERT_NE(window, nullptr);
    const std::optional<QString> clip = Voiceprints::saveClip(std::vector<float>(16000 * 4, 0.2f));
    ASSERT_TRUE(clip.has_value());
    Voiceprints::shared().setPrints({{anna.name, anna.id, test::voiceAlong(0, 1, 1), id, clip, 1.0, 20.0, QDateTime::currentDateTimeUtc()}});
    const QString listen =
        QStringLiteral("voicesScreen.card.") + anna.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".listen");

    ASSERT_NO_FATAL_FAILURE(openVoiceLibrary());
    EXPECT_EQ(item(listen)->property("name").toString(), "play.fill");
    click(listen);
    ASSERT_TRUE(test::waitUntil([] { return VoiceClip::shared().sounding(); }));
    EXPECT_EQ(VoiceClip::shared().playingText(), *clip);
    EXPECT_EQ(item(listen)->property("name").toString(), "pause.fill");
    click(listen);
    ASSERT_TRUE(test::waitUntil([] { return !VoiceClip::shared().sounding(); }));
    EXPECT_EQ(VoiceClip::shared().playingText(), "");
    EXPECT_EQ(item(listen)->property("name").toString(), "play.fill");
}

namespace {

// A 25 s record whose one turn, of 97 words, its words alone would make 31 s long.
class SpeakersTabOfAShortRecordTest : public test::SpeakersWindowWorld {
protected:
    SpeakersTabOfAShortRecordTest() {
        VoiceRecognition::shared().reset();
        Library::shared().reopen();
        if (Voiceprints* prints = Voiceprints::existing()) prints->reopen();
        if (People* people = People::existing()) people->reopen();
        QDir().mkpath(QFileInfo(audio).absolutePath());
        test::Tone{440, 25, 48000, 1, 0.2}.writeWav(audio);
        Library& library = Library::shared();
        library.hideIntroduction();
        const Voice one{1, QStringLiteral("Спикер 1"), Voice::shade(0.9)};
        QStringList words;
        for (int i = 0; i < 97; ++i)
            words << QStringLiteral("слово");
        id = test::finishedRecording(library, QStringLiteral("S-short"), QStringLiteral("Короткая"),
                                     QDateTime::currentDateTime(), 25, audio,
                                     {{freshID(), one, one.name, std::nullopt, words.join(QLatin1Char(' ')), "00:00"}});
        openWindow(id);
    }

    QString audio = home.path() + QStringLiteral("/Recordings/S-short/mixed.wav");
    int id = 0;
};

TEST_F(SpeakersTabOfAShortRecordTest, AVoiceSpeaksNoLongerThanItsRecord) {
    ASSERT_NE(window, nullptr);
    click(QStringLiteral("detail.tab.speakers"));
    ASSERT_TRUE(test::waitUntil([this] { return shown(QStringLiteral("speakers.row.1.subtitle")); }));
    EXPECT_EQ(text(QStringLiteral("speakers.row.1.subtitle")), "1 реплика · 25 с");
}

} // namespace
