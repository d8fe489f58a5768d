// The voice library of the add screen in the real window (offscreen), over a seeded data folder:
// people with prints, clips and pictures, a name that voices carry without a person, unnamed
// voices in three records (some with fewer than three turns) and one voice removed from the
// lists; the real player on a private sound server. What the prints say of a voice comes from
// measurements seeded in the store, as no voice model runs here.

#include "SpeakersWindowFixture.h"
#include "Library/Library.h"
#include "Library/LibraryStore.h"
#include "People/People.h"
#include "People/SpeakerFaces.h"
#include "People/Voiceprints.h"
#include "People/VoiceRecognition.h"
#include "Playback/Playback.h"
#include "support/Tone.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// One turn of a seeded record. The voice number counts only inside its record, so the same person
// can be 1 in one record and 4 in another.
struct SeededLine {
    int voice;
    QString name;
    QString time;
};

// What a restarted run is told of the earlier one.
const char* const restartRecord = "SORVEL_TEST_VOICES_RECORD";
// Both lists travel as voice keys joined by commas and are split at the comma again in the second
// process, so a key must not hold a comma.
const char* const restartHidden = "SORVEL_TEST_VOICES_HIDDEN";
const char* const restartListed = "SORVEL_TEST_VOICES_LISTED";

// The key must come from People::voiceKey. The parts of a row are reached by adding a suffix to
// this name, such as ".hide", ".proposal" or ".confirm".
QString voiceRow(const QString& key) {
    return QStringLiteral("voicesScreen.voice.") + key;
}

// QUuid::toString writes lower-case hex, while the card names carry the id in upper case, so
// without toUpper the lookup by name would find nothing. A name without a person has a card keyed
// otherwise, as in the forgetting test.
QString cardOf(const Person& person) {
    return QStringLiteral("voicesScreen.card.") + person.id.toString(QUuid::WithoutBraces).toUpper();
}

// The constructor seeds everything and opens the window last, so a test body starts with the
// screen's data in place and first checks that the window exists. At the start five voices are
// unnamed: 2 and 3 of planning, 3 of review, 1 and 2 of call. Voice 4 of review is hidden, and
// four cards stand for Анна, Борис, Вера and the bare name Марк. Changing a seeded turn, name or
// print shifts the counts that the tests spell out.
class VoiceLibraryWindowTest : public test::SpeakersWindowWorld {
protected:
    VoiceLibraryWindowTest() {
        // The shared library and people stores outlive each test: they start from this test's
        // home, the directory last, as its migration reads the others.
        VoiceRecognition::shared().reset();
        // The library is reopened through shared(), while the other three stores are reopened only
        // if they already exist. One that does not exist yet is left to its first shared() call
        // below, which comes when this test's home is already set.
        Library::shared().reopen();
        if (Voiceprints* prints = Voiceprints::existing()) prints->reopen();
        if (SpeakerFaces* faces = SpeakerFaces::existing()) faces->reopen();
        if (People* people = People::existing()) people->reopen();
        // The people directory of a run after the first: the records' names are not migrated into it.
        People& people = People::shared();
        Library::shared().hideIntroduction();
        // The library's start-up pass has made people of the names it found; names given later
        // stay without a person until the next start.
        test::spin(std::chrono::milliseconds(50));
        // Anna and Vera are named in the first two; the third, newest, has nobody named yet.
        planning = seedRecord(QStringLiteral("Планёрка"), 3,
                              {{1, QStringLiteral("Спикер 1"), "00:00"}, {4, QStringLiteral("Спикер 4"), "00:02"},
                               {2, QStringLiteral("Спикер 2"), "00:05"}, {3, QStringLiteral("Спикер 3"), "00:07"},
                               {1, QStringLiteral("Спикер 1"), "00:09"}, {3, QStringLiteral("Спикер 3"), "00:11"}});
        // Марк stands in the turns as plain text here and gets no person, which gives the
        // name-only card. Voice 5 starts at 00:12, later than any turn of planning, and the
        // excerpt test tells the two records apart by that.
        review = seedRecord(QStringLiteral("Обзор"), 2,
                            {{1, QStringLiteral("Спикер 1"), "00:00"}, {2, QStringLiteral("Марк"), "00:02"},
                             {3, QStringLiteral("Спикер 3"), "00:04"}, {2, QStringLiteral("Марк"), "00:06"},
                             {4, QStringLiteral("Спикер 4"), "00:08"}, {2, QStringLiteral("Марк"), "00:10"},
                             {5, QStringLiteral("Спикер 5"), "00:12"}});
        // The turn counts matter: voice 1 has four turns and voice 2 exactly three, the boundary
        // of the "shorter than 3" button. Voice 3 carries the name Марк in a second record, so
        // forgetting that name has to reach both.
        call = seedRecord(QStringLiteral("Созвон"), 1,
                          {{1, QStringLiteral("Спикер 1"), "00:00"}, {2, QStringLiteral("Спикер 2"), "00:02"},
                           {1, QStringLiteral("Спикер 1"), "00:04"}, {2, QStringLiteral("Спикер 2"), "00:06"},
                           {1, QStringLiteral("Спикер 1"), "00:08"}, {3, QStringLiteral("Марк"), "00:10"},
                           {1, QStringLiteral("Спикер 1"), "00:12"}, {2, QStringLiteral("Спикер 2"), "00:14"}});

        anna = people.add(QStringLiteral("Анна"));
        boris = people.add(QStringLiteral("Борис"));
        vera = people.add(QStringLiteral("Вера"));
        Library& library = Library::shared();
        // The arguments are the person, the voice, then the record. Анна is voice 1 in both
        // records, Вера is 4 in one and 5 in the other. Борис is given no voice, so his id can
        // enter the library file only through a later naming.
        library.setSpeaker(anna.id, 1, planning);
        library.setSpeaker(anna.id, 1, review);
        library.setSpeaker(vera.id, 4, planning);
        library.setSpeaker(vera.id, 5, review);
        // This voice counts as removed before the window opens, so the hidden line starts at 1 and
        // the unnamed count at 5 instead of 6.
        people.hide(review, voiceOf(review, 4), true);

        // The result is dereferenced at once, so a clip that could not be saved has no handling
        // here. What is kept is the clip's file name, which clipFile turns into a path.
        annaClip = *Voiceprints::saveClip(std::vector<float>(16000 * 2, 0.2f));
        markClip = *Voiceprints::saveClip(std::vector<float>(16000 * 2, 0.1f));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Voiceprints& prints = Voiceprints::shared();
        // The first argument of voiceAlong differs for each print: 0, 1 and 2. The measurements
        // below reuse these numbers to resemble a chosen print. Борис has no clip, and the print
        // of Марк has no person id, so forgetting is tried on both kinds of owner.
        prints.setPrints({{anna.name, anna.id, test::voiceAlong(0, 7, 1), planning, annaClip, 0.25, 8.0, now},
                          {boris.name, boris.id, test::voiceAlong(1, 7, 1), planning, std::nullopt, 0.25, 8.0, now},
                          {QStringLiteral("Марк"), std::nullopt, test::voiceAlong(2, 7, 1), review, markClip, 2.25, 6.0, now}});
        // The first voice of the call is surely Anna's; the second only like Boris's; the short
        // ones like nobody.
        measure(call, 1, test::voiceAlong(0, 5, 0.95));
        // With 0.8 against the 0.95 above, this voice falls into the band where the screen
        // proposes a person but does not name the voice. Raising it could turn the proposal into a
        // naming and break the recognition test.
        measure(call, 2, test::voiceAlong(1, 5, 0.8));
        // These three use 6, a number that no print was built with, so recognition finds nobody to
        // propose for them.
        for (const auto& [record, voice] : std::initializer_list<std::pair<int, int>>{{planning, 2}, {planning, 3}, {review, 3}})
            measure(record, voice, test::voiceAlong(6, 5, 1));

        QImage face(8, 8, QImage::Format_RGB32);
        face.fill(Qt::red);
        // One picture is stored for a person and one for a bare name, which makes the two files
        // that the forgetting and reset tests count.
        SpeakerFaces::shared().put(face, anna);
        SpeakerFaces::shared().store(face, QStringLiteral("Марк"));

        // The window opens last, over finished data, and on the call, which is therefore the item
        // the player holds before any excerpt is pressed.
        openWindow(call);
    }

    // Writes the sound file first, then hands its path and the turns to the library as a finished
    // recording, and returns the record's id. That id is the first half of every voice key. A
    // larger daysAgo makes an older record, and so a place further down the list.
    int seedRecord(const QString& title, int daysAgo, const QList<SeededLine>& lines) {
        // The counter gives each record a folder of its own: S-1 to S-3 for the constructor, and
        // S-4 to S-123 for the long library.
        const QString session = QStringLiteral("S-") + QString::number(++seeded);
        const QString audio = home.path() + QStringLiteral("/Recordings/") + session + QStringLiteral("/mixed.wav");
        // Opening a file for writing does not create its folders, so the path has to exist before
        // the tone is written.
        QDir().mkpath(QFileInfo(audio).absolutePath());
        // The same 20 goes to finishedRecording below, and the excerpt test takes it as the upper
        // bound of the playing position.
        test::Tone{440, 20, 48000, 1, 0.2}.writeWav(audio);
        QList<Turn> turns;
        for (const SeededLine& line : lines) {
            // The shade grows with the voice number, 0.1 for voice 1 and 0.5 for voice 5, so the
            // voices of one record differ in it.
            const Voice voice{line.voice, line.name, Voice::shade(0.1 * line.voice)};
            turns.append({freshID(), voice, line.name, std::nullopt, QStringLiteral("Короткая реплика"), line.time});
        }
        return test::finishedRecording(Library::shared(), session, title, QDateTime::currentDateTime().addDays(-daysAgo),
                                       20, audio, turns);
    }
    // Takes the voice from its first turn in the record. When no turn has that id, the result is a
    // voice with the id and an empty name, so a comparison of names fails plainly.
    static Voice voiceOf(int item, int id) {
        for (const Turn& turn : Library::shared().turns(item))
            if (turn.voice.id == id) return turn.voice;
        return Voice{id, {}, {}};
    }
    // Puts a measurement straight into the shared store's map, under the key that the rows use, in
    // place of what a voice model would deliver. An earlier entry for the same voice is replaced.
    static void measure(int item, int voice, std::vector<float> vector) {
        Voiceprints::shared().known()[People::voiceKey(item, voice)] = {std::move(vector), 1.0, 1.0, 20.0};
    }
    static QString key(int item, int voice) { return People::voiceKey(item, voice); }
    static QString clipFile(const QString& clip) {
        return storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Voices/") + clip;
    }
    // Decodes the prints file as it is on disk instead of asking the shared store, so a test that
    // compares these names also proves that the change was written. The order of the file is kept.
    static QStringList printNames() {
        QStringList names;
        for (const Voiceprints::Print& print : Voiceprints::decode(test::dataFileBytes(Voiceprints::fileName)))
            names.append(print.name);
        return names;
    }
    // Lists the picture files themselves. The tests compare their number with what SpeakerFaces
    // reports, so a picture left behind without an entry would show. A missing folder gives an
    // empty list.
    static QStringList faceFiles() {
        return QDir(storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Faces"))
            .entryList(QDir::Files);
    }
    // The flush has to come before the read, or a change still waiting to be written would be
    // absent from the bytes. A file that cannot be opened gives an empty array.
    static QByteArray libraryFile() {
        Library::shared().flush();
        QFile file(LibraryStore::fileURL());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Whether every one of these unnamed voices is listed (or none of them is).
    bool listed(const QList<QString>& keys, bool all = true) const {
        // With all set to false the question is whether every key is absent, which is not the
        // opposite of the default call: if one of two rows is shown, both calls return false. An
        // empty list gives true either way.
        return std::all_of(keys.begin(), keys.end(), [&](const QString& k) { return shown(voiceRow(k)) == all; });
    }

    // Has to be zero before the constructor body runs, as seedRecord counts it up to name the
    // sessions.
    int seeded = 0;
    int planning = 0;
    int review = 0;
    int call = 0;
    // Copies of what the directory returned. The tests use their ids and names even after the
    // person has been forgotten.
    Person anna;
    Person boris;
    Person vera;
    QString annaClip;
    QString markClip;
};

} // namespace

TEST_F(VoiceLibraryWindowTest, RecognitionNamesTheSureVoiceAndTheConfirmedProposalIsUndone) {
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(openVoiceLibrary());
    // Four people are the three persons and the bare name Марк. The five unnamed voices leave out
    // the one hidden in review.
    EXPECT_EQ(text(QStringLiteral("voicesScreen.status")), "4 человека · без имени: 5");
    EXPECT_EQ(text(QStringLiteral("voicesScreen.unnamed.count")), "5 в 3 записях");
    ASSERT_TRUE(shown(voiceRow(key(call, 1))));
    // The measurement that resembles Борис is already in the store, yet nothing is proposed until
    // recognition has been started.
    EXPECT_FALSE(shown(voiceRow(key(call, 2)) + QStringLiteral(".proposal")));

    // The spy is attached before the click, so the first progress line cannot slip past. The
    // signal is given as text because the item is known here only as a QQuickItem, which does not
    // declare textChanged.
    QSignalSpy lines(item(QStringLiteral("voicesScreen.status")), SIGNAL(textChanged(QString)));
    click(QStringLiteral("voicesScreen.recognize"));
    ASSERT_TRUE(test::waitUntil([] { return !VoiceRecognition::shared().running(); }));
    QStringList said;
    for (const QList<QVariant>& line : lines) said.append(line.value(0).toString());
    ASSERT_FALSE(said.isEmpty());
    // All five listed voices are queued and the hidden one is not, or the line would say 6.
    EXPECT_EQ(said.first(), "Узнаю голоса: слушаю 0 из 5") << said.join(" | ").toStdString();
    // One voice has been named, so 5 becomes 4. The number of people stays at four, as Анна had a
    // card already.
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("voicesScreen.status")) == "4 человека · без имени: 4"; }))
        << text(QStringLiteral("voicesScreen.status")).toStdString();
    EXPECT_EQ(AppState::shared().undoNotice().value_or(QString()), "Узнал 1 голос, похожих ещё 1");
    // speakerPerson takes the voice first and the record second, the reverse of key(record,
    // voice). Both are plain integers, so the compiler does not catch a swap.
    EXPECT_EQ(Library::shared().speakerPerson(1, call), anna.id) << "the sure voice is named";
    EXPECT_FALSE(shown(voiceRow(key(call, 1))));

    const QString likely = voiceRow(key(call, 2));
    ASSERT_TRUE(test::waitUntil([&] { return shown(likely + QStringLiteral(".proposal")); }));
    // The percentage shown is not the seeded 0.8 itself: that measurement reads as 33% on the row.
    EXPECT_EQ(text(likely + QStringLiteral(".proposal")), "похож на Борис · 33%");
    EXPECT_EQ(item(likely + QStringLiteral(".confirm"))->property("title").toString(), "Это Борис");
    EXPECT_EQ(Library::shared().speakerPerson(2, call), std::nullopt) << "a proposal names nobody by itself";
    for (const QString& other : {key(planning, 2), key(planning, 3), key(review, 3)})
        EXPECT_FALSE(shown(voiceRow(other) + QStringLiteral(".proposal"))) << other.toStdString();

    click(likely + QStringLiteral(".confirm"));
    ASSERT_TRUE(test::waitUntil([&] { return !shown(likely); }));
    EXPECT_EQ(Library::shared().speakerPerson(2, call), boris.id);
    // Борис had no voice in any record before this click, so finding his id in the library file
    // shows that the confirmation was written. The search ignores case, so it does not depend on
    // how the file spells ids.
    EXPECT_TRUE(QString::fromUtf8(libraryFile()).contains(boris.id.toString(QUuid::WithoutBraces), Qt::CaseInsensitive));

    // The shortcut goes to the window and not to a button, so this covers the window's own undo.
    // It takes back the confirmation, the latest naming, and leaves the one made by recognition.
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return shown(likely); })) << "the voice is unnamed again";
    EXPECT_EQ(AppState::shared().undoNotice().value_or(QString()), "Отменено: назначение спикера");
    EXPECT_EQ(Library::shared().speakerPerson(2, call), std::nullopt);
    EXPECT_FALSE(QString::fromUtf8(libraryFile()).contains(boris.id.toString(QUuid::WithoutBraces), Qt::CaseInsensitive));
    EXPECT_EQ(Library::shared().speakerPerson(1, call), anna.id) << "one undo takes back one naming";
    // Back to 4 and not to 5, since the voice named for Анна keeps its name.
    EXPECT_EQ(text(QStringLiteral("voicesScreen.status")), "4 человека · без имени: 4");
}

TEST_F(VoiceLibraryWindowTest, TheShortVoicesGoAtOnceAndAllComeBack) {
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(openVoiceLibrary());
    // Their turn counts are 1, 2 and 1, all under the limit of 3.
    const QList<QString> shortOnes{key(planning, 2), key(planning, 3), key(review, 3)};
    // Four turns and exactly three. The second one guards the comparison: a limit of "3 or fewer"
    // would take it away too.
    const QList<QString> longOnes{key(call, 1), key(call, 2)};
    ASSERT_TRUE(listed(shortOnes) && listed(longOnes));
    EXPECT_FALSE(shown(voiceRow(key(review, 4)))) << "removed at an earlier run";
    EXPECT_EQ(text(QStringLiteral("voicesScreen.hiddenLine")), "Убрано из списков: 1");
    // The first 3 in the title is the limit in turns, the second the number of voices it would
    // remove. Voice 4 of review has a single turn but is hidden already, so it is not counted
    // again.
    EXPECT_EQ(item(QStringLiteral("voicesScreen.unnamed.short"))->property("title").toString(), "Убрать короче 3 реплик · 3")
        << "a voice of exactly three turns is not short";

    click(QStringLiteral("voicesScreen.unnamed.short"));
    ASSERT_TRUE(test::waitUntil([&] { return listed(shortOnes, false); }));
    EXPECT_TRUE(listed(longOnes));
    EXPECT_FALSE(shown(QStringLiteral("voicesScreen.unnamed.short")));
    // One voice hidden by the seeding and the three short ones make 4.
    EXPECT_EQ(text(QStringLiteral("voicesScreen.hiddenLine")), "Убрано из списков: 4");
    EXPECT_EQ(text(QStringLiteral("voicesScreen.status")), "4 человека · без имени: 2");
    // A newly made People reads the stored file, so this checks what was saved and not the state
    // held by the shared directory.
    EXPECT_EQ(People().hidden(), (QSet<QString>{key(planning, 2), key(planning, 3), key(review, 3), key(review, 4)}))
        << "kept in the people file";

    // Restoring brings back every hidden voice, not just the last batch, so voice 4 of review
    // appears too and the unnamed count becomes 6, one more than at the start.
    click(QStringLiteral("voicesScreen.restore"));
    ASSERT_TRUE(test::waitUntil([&] { return listed(shortOnes) && shown(voiceRow(key(review, 4))); }));
    EXPECT_TRUE(listed(longOnes));
    EXPECT_FALSE(shown(QStringLiteral("voicesScreen.hidden")));
    EXPECT_EQ(text(QStringLiteral("voicesScreen.status")), "4 человека · без имени: 6");
    EXPECT_TRUE(People().hidden().isEmpty());
}

namespace {

// The items of the scene whose names begin so and go on without another part.
int madeRows(QQuickItem* at, const QString& prefix) {
    // Walks the visual tree from the given item downwards. Items count whether or not they can be
    // seen, so the result tells how many rows were created, not how many are on screen.
    int count = 0;
    const QString name = at->objectName();
    // A row's name ends with its key, while its parts go on with a dot, as ".hide" does. Leaving
    // out the dotted names counts a row once, however many parts it has.
    if (name.startsWith(prefix) && !name.mid(prefix.size()).contains(QLatin1Char('.'))) ++count;
    for (QQuickItem* child : at->childItems()) count += madeRows(child, prefix);
    return count;
}

} // namespace

// A library of a few years: 120 more records with two unnamed voices each. The list makes rows
// for about the part in view, and the oldest record's voice, at the list's end, is there to
// remove once scrolled to.
TEST_F(VoiceLibraryWindowTest, ALongLibraryMakesRowsOnlyForWhatIsInView) {
    ASSERT_NE(window, nullptr);
    constexpr int records = 120;
    int oldest = 0;
    // The records are 10 to 129 days old, all older than the constructor's three. The last one
    // made is therefore the oldest, and its id is what remains in the variable after the loop.
    for (int i = 0; i < records; ++i)
        oldest = seedRecord(QStringLiteral("Встреча %1").arg(i + 1), 10 + i,
                            {{1, QStringLiteral("Спикер 1"), "00:00"}, {2, QStringLiteral("Спикер 2"), "00:02"},
                             {1, QStringLiteral("Спикер 1"), "00:04"}, {2, QStringLiteral("Спикер 2"), "00:06"},
                             {1, QStringLiteral("Спикер 1"), "00:08"}, {2, QStringLiteral("Спикер 2"), "00:10"}});
    ASSERT_NO_FATAL_FAILURE(openVoiceLibrary());
    // 120 records with 2 voices each and the 5 from the constructor make 245 voices, and 120 + 3
    // records make 123.
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("voicesScreen.unnamed.count")) == "245 в 123 записях"; }))
        << text(QStringLiteral("voicesScreen.unnamed.count")).toStdString();
    const QString voices = QStringLiteral("voicesScreen.voice.");
    const int first = madeRows(window->contentItem(), voices);
    // The lower bound keeps the next check honest: if the rows were named differently, a count of
    // 0 would pass the upper limit.
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 60) << "rows made for " << first << " of 245 voices";

    QQuickItem* list = item(QStringLiteral("voicesScreen.list"));
    ASSERT_NE(list, nullptr);
    // The list is known here only as a QQuickItem, so its scrolling method is called by name
    // through the meta-object.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    const QString last = voiceRow(key(oldest, 2));
    ASSERT_TRUE(test::waitUntil([&] { return shown(last); })) << "the oldest record's voice at the list's end";
    // Counted again after the jump to the end, so rows made for the top of the list must not pile
    // up with the new ones.
    EXPECT_LE(madeRows(window->contentItem(), voices), 60);
    click(last + QStringLiteral(".hide"));
    ASSERT_TRUE(test::waitUntil([&] { return !shown(last); }));
    // One voice hidden by the seeding and this one.
    EXPECT_EQ(text(QStringLiteral("voicesScreen.hiddenLine")), "Убрано из списков: 2");
}

// The earlier run removes a voice in its window and closes; a second process, the run after the
// restart, opens its own window on the same data folder.
TEST_F(VoiceLibraryWindowTest, AVoiceRemovedBeforeARestartStaysRemovedAfterIt) {
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(openVoiceLibrary());
    click(voiceRow(key(call, 2)) + QStringLiteral(".hide"));
    ASSERT_TRUE(test::waitUntil([&] { return !shown(voiceRow(key(call, 2))); }));
    EXPECT_EQ(text(QStringLiteral("voicesScreen.hiddenLine")), "Убрано из списков: 2");
    window->close();
    // The second process reads the same files, so whatever the library still holds in memory has
    // to be written before it starts.
    Library::shared().flush();

    QProcess later;
    // The child starts from a copy of this process's environment and gets three more variables, so
    // settings passed through the environment reach it as well.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(restartRecord), QString::number(call));
    // Names both the voice hidden by the seeding and the one removed just now, so the second run
    // can compare its hidden count with the length of this list.
    environment.insert(QString::fromLatin1(restartHidden), key(review, 4) + QLatin1Char(',') + key(call, 2));
    // These two should still be listed. They show the second run that its list is filled before it
    // looks for what is absent.
    environment.insert(QString::fromLatin1(restartListed), key(call, 1) + QLatin1Char(',') + key(planning, 2));
    later.setProcessEnvironment(environment);
    // Both output channels arrive in one stream, so the text printed with a failure below holds
    // the child's errors too.
    later.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this same test program again. The filter picks the one case meant for the restart, and
    // the second option is needed because its DISABLED_ name keeps it out of ordinary runs.
    later.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=VoiceLibraryAfterRestart.*"), QStringLiteral("--gtest_also_run_disabled_tests")});
    // The limit is given in milliseconds, four minutes here, since the default of 30 seconds may
    // be short for a whole window run.
    ASSERT_TRUE(later.waitForFinished(240000));
    const QString output = QString::fromUtf8(later.readAll());
    EXPECT_EQ(later.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not enough, as a filter that matches nothing also ends with 0. This
    // line proves that one test ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

namespace {

// The run after the restart: started only by the case above, on its data folder and sound server.
class VoiceLibraryAfterRestart : public ::testing::Test, protected test::SpeakersWindowDriving {};

} // namespace

TEST_F(VoiceLibraryAfterRestart, DISABLED_TheRemovedVoicesAreStillRemoved) {
    // Empty parts are skipped, so an unset variable gives an empty list and the check below stops
    // the run. Without that it would give one empty key.
    const QStringList hidden = qEnvironmentVariable(restartHidden).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QStringList listedKeys = qEnvironmentVariable(restartListed).split(QLatin1Char(','), Qt::SkipEmptyParts);
    ASSERT_FALSE(hidden.isEmpty()) << "started by the earlier run only";
    openWindow(qEnvironmentVariableIntValue(restartRecord));
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(openVoiceLibrary());
    // Waiting for the listed rows comes first. Once they are there, the absence of the hidden ones
    // means removal and not a list still being filled.
    for (const QString& shownKey : listedKeys)
        EXPECT_TRUE(test::waitUntil([&] { return shown(voiceRow(shownKey)); })) << shownKey.toStdString();
    for (const QString& hiddenKey : hidden)
        EXPECT_FALSE(shown(voiceRow(hiddenKey))) << hiddenKey.toStdString();
    EXPECT_EQ(text(QStringLiteral("voicesScreen.hiddenLine")), QStringLiteral("Убрано из списков: %1").arg(hidden.size()));
}

TEST_F(VoiceLibraryWindowTest, ForgettingAPersonCardAndANameCardClearsTheirFiles) {
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(openVoiceLibrary());
    ASSERT_TRUE(QFile::exists(clipFile(annaClip)) && QFile::exists(clipFile(markClip)));
    ASSERT_EQ(faceFiles().size(), 2);
    ASSERT_EQ(SpeakerFaces().files().size(), 2u);

    // Forgetting a person has to reach five places: the people file, the voices of the records,
    // the print, its clip and the picture. The checks below take each one in turn.
    click(cardOf(anna) + QStringLiteral(".forget"));
    ASSERT_TRUE(test::waitUntil([&] { return !shown(cardOf(anna)); }));
    {
        const People reloaded;
        EXPECT_FALSE(reloaded.person(anna.id).has_value()) << "gone from the people file";
        EXPECT_TRUE(reloaded.person(vera.id).has_value());
    }
    EXPECT_EQ(Library::shared().speakerPerson(1, planning), std::nullopt);
    EXPECT_EQ(Library::shared().speakerPerson(1, review), std::nullopt);
    EXPECT_FALSE(QString::fromUtf8(libraryFile()).contains(anna.id.toString(QUuid::WithoutBraces), Qt::CaseInsensitive));
    EXPECT_EQ(printNames(), (QStringList{"Борис", "Марк"}));
    EXPECT_FALSE(QFile::exists(clipFile(annaClip)));
    EXPECT_TRUE(QFile::exists(clipFile(markClip)));
    EXPECT_EQ(faceFiles().size(), 1);
    EXPECT_EQ(SpeakerFaces().files().size(), 1u);
    // Only the voice hidden by the seeding is left in the set, so the two voices of Анна return to
    // the unnamed list.
    EXPECT_EQ(People().hidden(), QSet<QString>{key(review, 4)}) << "a person's voices are not hidden";

    // The card of a bare name is keyed by a prefix and the name in lower case, as there is no
    // person id to use.
    const QString mark = QStringLiteral("voicesScreen.card.имя:марк");
    ASSERT_TRUE(shown(mark));
    click(mark + QStringLiteral(".forget"));
    // The records keep the name, so its card stays, with nothing stored for it.
    ASSERT_TRUE(test::waitUntil([&] { return printNames() == QStringList{"Борис"}; })) << printNames().join(", ").toStdString();
    EXPECT_FALSE(QFile::exists(clipFile(markClip)));
    EXPECT_TRUE(faceFiles().isEmpty());
    EXPECT_TRUE(SpeakerFaces().files().empty());
    // Марк is voice 2 of review and voice 3 of call. Both join the hidden set, so the name is
    // cleared across records and not only where its print came from.
    EXPECT_EQ(People().hidden(), (QSet<QString>{key(review, 4), key(review, 2), key(call, 3)}))
        << "every voice of the name is hidden, in the people file";
    EXPECT_EQ(voiceOf(review, 2).name, "Марк") << "the records keep the name";
    // Борис, Вера and the remaining card of Марк make three. The two voices freed from Анна raise
    // the unnamed count from 5 to 7, and the voices of Марк add nothing, as they are hidden.
    EXPECT_EQ(text(QStringLiteral("voicesScreen.status")), "3 человека · без имени: 7");
}

// Fault mended: «Файлом с диска» opened Qt Quick's own dialog, whose rows wrote sizes and dates
// in English. It opens the open panel, which writes them in Russian, and the chosen picture is
// the person's.
TEST_F(VoiceLibraryWindowTest, APictureFromDiskIsChosenInTheOpenPanel) {
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(openVoiceLibrary());
    // Борис is the person seeded without a picture, so one found at the end can only come from the
    // panel.
    ASSERT_FALSE(SpeakerFaces().image(std::optional<Person>(boris)).has_value());
    const PicturePanel panel =
        choosePicture(cardOf(boris) + QStringLiteral(".avatar"), pictureFile(home.path() + QStringLiteral("/Борис.png")));
    EXPECT_EQ(panel.title, QStringLiteral("Картинка для Борис"));
    EXPECT_TRUE(readsInRussian(panel.row)) << panel.row.join(" | ").toStdString();
    // Each try makes a new SpeakerFaces, so the wait ends when the picture can be read from
    // storage and not merely from the shared object.
    ASSERT_TRUE(test::waitUntil([&] { return SpeakerFaces().image(std::optional<Person>(boris)).has_value(); }));
}

TEST_F(VoiceLibraryWindowTest, TheResetAsksFirstAndThenClearsTheNamingFiles) {
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(openVoiceLibrary());
    // The bytes of the three files are kept from before the first click, so the cancel can be
    // checked exactly, without knowing what is inside them.
    const QByteArray library = libraryFile();
    const QByteArray people = test::dataFileBytes(People::fileName);
    const QByteArray prints = test::dataFileBytes(Voiceprints::fileName);

    // The first click only swaps the button for the warning. The two are not shown together, which
    // is why the button's return later marks the end of the reset.
    click(QStringLiteral("voicesScreen.reset"));
    ASSERT_TRUE(shown(QStringLiteral("voicesScreen.resetWarning")));
    EXPECT_FALSE(shown(QStringLiteral("voicesScreen.reset")));
    click(QStringLiteral("voicesScreen.resetCancel"));
    ASSERT_TRUE(shown(QStringLiteral("voicesScreen.reset")));
    EXPECT_FALSE(shown(QStringLiteral("voicesScreen.resetWarning")));
    EXPECT_EQ(libraryFile(), library) << "the cancel changes nothing";
    EXPECT_EQ(test::dataFileBytes(People::fileName), people);
    EXPECT_EQ(test::dataFileBytes(Voiceprints::fileName), prints);
    EXPECT_TRUE(QFile::exists(clipFile(annaClip)));

    click(QStringLiteral("voicesScreen.reset"));
    click(QStringLiteral("voicesScreen.resetConfirm"));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("voicesScreen.reset")); }));
    EXPECT_EQ(AppState::shared().undoNotice().value_or(QString()), "Разметка спикеров сброшена");
    // Decoded rather than compared with an empty file, so the file may still have a frame of its
    // own around no prints.
    EXPECT_TRUE(Voiceprints::decode(test::dataFileBytes(Voiceprints::fileName)).empty()) << "an empty prints file";
    EXPECT_FALSE(QFile::exists(clipFile(annaClip)));
    EXPECT_FALSE(QFile::exists(clipFile(markClip)));
    {
        const People reloaded;
        EXPECT_TRUE(reloaded.hidden().isEmpty());
        for (const Person& person : {anna, boris, vera})
            EXPECT_TRUE(reloaded.person(person.id).has_value()) << "people stay: " << person.name.toStdString();
    }
    EXPECT_EQ(faceFiles().size(), 2) << "pictures stay";
    const QString stored = QString::fromUtf8(libraryFile());
    // Борис is left out because no record ever named him, so his absence would prove nothing.
    for (const Person& person : {anna, vera})
        EXPECT_FALSE(stored.contains(person.id.toString(QUuid::WithoutBraces), Qt::CaseInsensitive)) << "names come off";
    EXPECT_EQ(voiceOf(planning, 1).name, "Спикер 1");
    // The reset empties the hidden set as well, so the voice hidden by the seeding is listed
    // again.
    EXPECT_TRUE(test::waitUntil([&] { return shown(voiceRow(key(review, 4))); })) << "the removed voice is back";
    EXPECT_TRUE(shown(voiceRow(key(planning, 1)))) << "a voice named before is unnamed now";
}

TEST_F(VoiceLibraryWindowTest, ASecondRecordsExcerptPressedRightAfterAFirstsIsTheOneThatPlays) {
    // When the helper returns false the body does not run in this process. The player is shared by
    // the whole process, and this case depends on its state from the start.
    if (!test::inAProcessOfItsOwn()) return;
    ASSERT_NE(window, nullptr);
    // The player must have finished loading the call first, so that the later change of item can
    // come only from the two presses.
    ASSERT_TRUE(test::waitUntil([] { return Playback::shared().stateKind() == Playback::Ready; }));
    ASSERT_EQ(Playback::shared().stateItemID(), call);
    ASSERT_NO_FATAL_FAILURE(openVoiceLibrary());
    // The excerpts belong to the card's expanded part. Вера has one in each of two records, voice
    // 4 of planning and voice 5 of review.
    click(cardOf(vera) + QStringLiteral(".expand"));
    const QString first = QStringLiteral("voicesScreen.sample.") + key(planning, 4) + QStringLiteral(".listen");
    const QString second = QStringLiteral("voicesScreen.sample.") + key(review, 5) + QStringLiteral(".listen");
    ASSERT_TRUE(test::waitUntil([&] { return shown(first) && shown(second); }));
    EXPECT_EQ(item(first)->property("hint").toString(), "Послушать в записи");
    EXPECT_EQ(item(second)->property("hint").toString(), "Послушать в записи");
    // Both buttons are brought into view beforehand, so no scrolling is needed between the presses
    // and the second follows the first directly.
    reveal(first);
    reveal(second);

    press(first);
    press(second);
    // Vera speaks in the review from 12 s on, in the planning only up to 5 s.
    ASSERT_TRUE(test::waitUntil([&] { return Playback::shared().playing() && Playback::shared().stateItemID() == review; }));
    // The excerpt pauses by itself; what it played to by then tells which one it was.
    ASSERT_TRUE(test::waitUntil([] { return !Playback::shared().playing(); }, std::chrono::seconds(15)));
    EXPECT_EQ(Playback::shared().stateItemID(), review);
    // The turn of Вера in planning runs from 2 s to 5 s and the one in review starts at 12 s. A
    // position above 12.5 shows that the right moment was played, not only that the right record
    // was loaded.
    EXPECT_GT(Playback::shared().position(), 12.5) << "the second record's excerpt, not the first's moment";
    EXPECT_LE(Playback::shared().position(), 20);
}
