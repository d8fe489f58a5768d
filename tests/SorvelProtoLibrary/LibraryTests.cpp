// The Library end to end through its real file: every step is read back by a fresh Library.

#include "LibraryFixture.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/LibraryPersistenceError.h"
#include "SorvelProto/Library/LibraryWriter.h"
#include "SorvelProto/Library/ProcessingAttemptError.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace sorvel::proto {
namespace {

using test::LibraryTest;
using test::savedRecordJson;

// Both identities are fixed so that each can be told apart in the file, and upper case is also the
// form the first test demands of an identity the Library mints itself.
const QString uuidA = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001");
const QString uuidB = QStringLiteral("BBBBBBBB-0000-4000-8000-000000000002");

// Builds four records, one for each way a load can go: 1001 is finished and has an identity, 1002
// stopped halfway through transcribing, 1003 has no identity, and 1004 can't be read. The first
// test expects three of them back, so one bad record must not cost the others.
QByteArray startingLibrary() {
    const QByteArray oldest = savedRecordJson(1001, QStringLiteral("2026-03-01T09:00:00Z"),
                                              QStringLiteral(R"("uuid": "%1", "madeOn": "mac")").arg(uuidA));
    const QByteArray transcribing =
        savedRecordJson(1002, QStringLiteral("2026-03-02T09:00:00Z"),
                        QStringLiteral(R"("uuid": "%1", "processingIdentity": {"recording": {"_0": "S1"}},
            "processing": {"identity": {"recording": {"_0": "S1"}}, "attemptID": "%2", "phase": "transcribing",
            "progress": 0.5, "updatedAt": "2026-03-02T09:05:00Z"}, "pendingMarks": [10, 30])")
                            .arg(uuidB, QUuid::createUuid().toString(QUuid::WithoutBraces)));
    // Several values here are read back in another form: the kind "note" loads as a recording,
    // "repetition" carries no count yet loads as repetition(3), and the caption "02:05" is the 125
    // seconds written as minutes and seconds (2 * 60 + 5).
    const QByteArray withoutUuid =
        QByteArray(R"({"id": 1003, "title": "Без идентичности", "date": "2026-03-03T09:00:00Z",
        "duration": 125, "caption": "02:05", "kind": "note", "dropped": [{"start": 1, "end": 2, "text": "э",
        "reason": "repetition"}, {"start": 3, "end": 4, "text": "а", "reason": "gibberish"}],
        "turns": [{"voiceID": 0, "voiceName": "Ты", "shade": 1, "text": "Начнём", "time": "00:00"},
                  {"voiceID": 3, "voiceName": "Анна", "shade": 0.5, "text": "Да, давайте", "time": "00:04"},
                  {"voiceID": 5, "voiceName": "Собеседник 2", "shade": 0.5, "text": "Я тоже здесь", "time": "00:09"}]})");
    // The title is a number where the other records have a string. The JSON itself stays valid, so
    // the damage is confined to this one record and the rest of the list can still be parsed.
    const QByteArray damaged = R"({"id": 1004, "title": 17, "date": "2026-03-04T09:00:00Z", "duration": 1,
        "turns": [], "dropped": []})";
    // The records go in oldest first, the reverse of the order the Library lists them in, so the
    // "newest first" check can't pass by merely keeping the order of the file.
    return "{\"graves\": [], \"items\": [" + oldest + ", " + transcribing + ", " + withoutUuid + ", " +
           damaged + "]}";
}

// Tells whether the file at the path is still the same one. A write that puts a new file in place
// of the old changes the inode even if the bytes are equal, which comparing contents would miss. A
// file that can't be read by stat gives 0.
ino_t inodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(LibraryTest, StartsOnADamagedLibraryAndSalvagesIt) {
    // Two saves, so that the second finds an earlier file to keep as the previous copy, which is
    // opened just below.
    LibraryStore::save({});
    LibraryStore::save({});
    QFile previous(LibraryStore::previousCopyPath());
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    const QByteArray lastIntact = previous.readAll();
    const QByteArray damaged = startingLibrary();
    writeLibrary(damaged);

    Library library(manual.clock());
    library.flush();
    // The damaged bytes are set aside whole before the salvaged list replaces them. Record 1004
    // now exists only in that copy, so it has to equal the input byte for byte.
    const QStringList copies = filesStartingWith(QStringLiteral("proto-library.broken-"));
    ASSERT_EQ(copies.size(), 1);
    QFile copy(folder() + QLatin1Char('/') + copies.front());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);
    EXPECT_NE(libraryBytes(), damaged) << "written once for the interrupted state and the minted identity";
    previous.seek(0);
    EXPECT_EQ(previous.readAll(), lastIntact) << "the first write after a lossy load keeps the previous copy";

    // Three of the four records remain, 1004 being dropped. This is an ASSERT because the lines
    // after it index into the list.
    ASSERT_EQ(library.recorded().size(), 3);
    EXPECT_EQ(library.recorded()[0].id, 1003) << "newest first";
    EXPECT_EQ(library.recorded()[2].id, 1001);
    // The file says "transcribing" at 0.5, but no work outlives the process that ran it. The load
    // turns such a state into a failure with the reason interrupted, and still indexes the record
    // under its processing identity.
    const auto state = library.processingState(1002);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->phase, ProcessingPhase::failed);
    EXPECT_EQ(state->failure, ProcessingFailure::interrupted);
    EXPECT_EQ(library.item(1002)->badge, ItemBadge::failed());
    EXPECT_EQ(library.itemID(ProcessingIdentity::recording(QStringLiteral("S1"))), 1002);
    const auto minted = library.uuid(1003);
    ASSERT_TRUE(minted);
    EXPECT_EQ(*minted, minted->toUpper());
    EXPECT_EQ(library.item(1003)->kind, ItemKind::recording);
    EXPECT_EQ(library.item(1003)->duration, QStringLiteral("02:05"));
    // Voice 3 is called "Анна", a person's name, so its line gets a numbered label instead. Voice
    // 5 already has a name of the label form and keeps it, although its number differs from the
    // voice's id.
    const QList<Turn> lines = library.turns(1003);
    EXPECT_EQ(lines[1].label, QStringLiteral("Собеседник 3")) << "a person's name is no label";
    EXPECT_EQ(lines[2].label, QStringLiteral("Собеседник 2"));
    const auto drops = library.dropped(1003);
    ASSERT_EQ(drops.size(), 2);
    EXPECT_EQ(drops[0].reason, whisper::WhisperDroppedSegment::Reason::repetition(3));
    EXPECT_EQ(drops[1].reason, whisper::WhisperDroppedSegment::Reason::gibberish());

    // The binding isn't there when the constructor returns: the pass that makes it runs later, so
    // the test has to wait for it before asking for the person.
    EXPECT_FALSE(library.speakerPerson(0, 1003));
    ASSERT_TRUE(test::waitUntil([&] { return library.speakerPerson(0, 1003).has_value(); }))
        << "the start-up pass adopts the user's own label";
    EXPECT_EQ(LibraryHooks::shared().people.person(*library.speakerPerson(0, 1003))->name,
              QStringLiteral("Ты"));

    // The second load finds an intact file, so it sets no further copy aside. The identity minted
    // for 1003 must be equal here: had it not been written, each start would mint a different one.
    Library fresh(manual.clock());
    EXPECT_EQ(filesStartingWith(QStringLiteral("proto-library.broken-")).size(), 1);
    EXPECT_EQ(fresh.uuid(1003), minted);
    EXPECT_EQ(fresh.madeOn(1001), QStringLiteral("mac")) << "a record made on a Mac stays one";
    EXPECT_EQ(fresh.speakerPerson(0, 1003), library.speakerPerson(0, 1003));
    EXPECT_EQ(fresh.pendingMarks(1002), (QList<int>{10, 30}));
    EXPECT_EQ(fresh.processingState(1002)->failure, ProcessingFailure::interrupted);
    expectDiskMatches(library);
}

TEST_F(LibraryTest, ProcessesARecordFromBeginToCompletion) {
    Library library(manual.clock());
    const auto identity = ProcessingIdentity::recording(QStringLiteral("S2"));
    // The marks go in as 30, 10, 30 and come out as 10, 30: sorted, with the duplicate removed.
    const int id = sorvel::test::runTask(library.beginProcessing(
        identity, QStringLiteral("Планёрка"), manual.now(), 303, QStringLiteral("/rec/S2/mixed.m4a"),
        QStringLiteral("mac"), {30, 10, 30}, {{12, QStringLiteral("shot.png")}}));
    EXPECT_EQ(id, 1000);
    // A record that has begun but reported no progress shows -1, which keeps it distinct from a
    // real 0 percent.
    EXPECT_EQ(library.item(id)->badge, ItemBadge::working(-1));
    EXPECT_EQ(library.pendingMarks(id), (QList<int>{10, 30}));
    expectDiskMatches(library);
    // The repeated begin passes an empty title, origin and marks, and these don't erase what the
    // record has. The audio path is the exception: it is given, so it replaces the first one, as
    // the fresh Library confirms at the end.
    EXPECT_EQ(sorvel::test::runTask(library.beginProcessing(identity, {}, {}, 0,
                                                            QStringLiteral("/rec/S2/other.m4a"), {}, {}, {})),
              id)
        << "a second begin finds the record";
    EXPECT_EQ(library.pendingMarks(id), (QList<int>{10, 30}));
    // Read after the second begin, which had already changed the path, so the step of one counted
    // below belongs to the third begin alone.
    const int audioRevision = library.audioRevision();
    sorvel::test::runTask(
        library.beginProcessing(identity, {}, {}, 0, QStringLiteral("/rec/S2/other.m4a"), {}, {}, {}));
    EXPECT_EQ(library.audioRevision(), audioRevision + 1) << "the same path given again may hold a new file";
    // Taken after the last begin, so that the updates below carry the attempt the record holds
    // now. An update with another attempt's id is refused.
    const QUuid attempt = *library.processingState(id)->attemptID;

    // A copy to edit: the record itself changes only when updateProcessing accepts it. Phases must
    // go pending, transcribing, finalizing, and skipping one throws.
    RecordProcessingState state = *library.processingState(id);
    state.phase = ProcessingPhase::finalizing;
    EXPECT_THROW(sorvel::test::runTask(library.updateProcessing(state, id, attempt)), ProcessingAttemptError)
        << "pending → finalizing";
    state.phase = ProcessingPhase::transcribing;
    // 0.427 is 42.7 percent and the badge shows 42, so the value is cut off and not rounded up.
    state.progress = 0.427;
    sorvel::test::runTask(library.updateProcessing(state, id, attempt));
    EXPECT_EQ(library.item(id)->badge, ItemBadge::working(42));
    // The state is one the record would accept, so the foreign attempt id is the only ground for
    // refusing it. This keeps a superseded run from writing over a newer one.
    EXPECT_THROW(sorvel::test::runTask(library.updateProcessing(state, id, QUuid::createUuid())),
                 ProcessingAttemptError);
    expectDiskMatches(library);
    EXPECT_THROW(sorvel::test::runTask(library.completeProcessing(id, attempt, {}, {})),
                 ProcessingAttemptError)
        << "not yet finalizing";
    state.phase = ProcessingPhase::finalizing;
    state.progress = 1;
    sorvel::test::runTask(library.updateProcessing(state, id, attempt));
    EXPECT_EQ(library.item(id)->badge, ItemBadge::finalizing());

    const int revision = library.transcriptRevision();
    const QList<Turn> lines = {{freshID(), Voice::me(), Voice::me().name, std::nullopt,
                                QStringLiteral("Начинаем"), QStringLiteral("00:00")},
                               {freshID(), Voice{100, QStringLiteral("Собеседник 1"), Voice::shade(0.72)},
                                QStringLiteral("Собеседник 1"), std::nullopt, QStringLiteral("Хорошо"),
                                QStringLiteral("00:03")}};
    sorvel::test::runTask(library.completeProcessing(id, attempt, lines, {}));
    EXPECT_EQ(library.transcriptRevision(), revision + 1);
    EXPECT_EQ(library.item(id)->badge, ItemBadge::none());
    // Completion removes the processing state and ends the attempt with it, which is why a late
    // failure sent under the same attempt id throws and can't mark a finished record as failed.
    EXPECT_FALSE(library.processingState(id));
    EXPECT_EQ(library.itemID(identity), id) << "the recording's own identity stays indexed";
    EXPECT_THROW(sorvel::test::runTask(library.failProcessing(ProcessingFailure::cancelled, id, attempt)),
                 ProcessingAttemptError);
    EXPECT_EQ(sorvel::test::runTask(library.beginProcessing(identity, {}, {}, 0, {}, {}, {}, {})), id)
        << "finished work is not begun again";

    // Everything is now checked from the file: the count of 1 shows that four begins under one
    // identity made a single record.
    Library fresh(manual.clock());
    ASSERT_EQ(fresh.turns(id).size(), 2);
    EXPECT_EQ(fresh.turns(id)[1].voice.color, Voice::shade(0.72));
    EXPECT_EQ(fresh.item(id)->shares.size(), 2);
    EXPECT_EQ(fresh.audio(id), QStringLiteral("/rec/S2/other.m4a"));
    EXPECT_EQ(fresh.madeOn(id), QStringLiteral("mac"));
    EXPECT_FALSE(fresh.processingState(id));
    EXPECT_EQ(fresh.recordedCount(), 1);
    expectDiskMatches(fresh);
}

// A finished record with two voices, written.
int finishedRecord(Library& library, const QString& session) {
    // Takes the record through every phase in turn, since the Library refuses to skip one. The
    // date and the 60 seconds are the same for each record made here, and the phone snapshot test
    // builds its twin on them.
    const int id = sorvel::test::runTask(
        library.beginProcessing(ProcessingIdentity::recording(session), QStringLiteral("Встреча"),
                                QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC), 60, {}, {}, {}, {}));
    RecordProcessingState state = *library.processingState(id);
    const QUuid attempt = *state.attemptID;
    state.phase = ProcessingPhase::transcribing;
    sorvel::test::runTask(library.updateProcessing(state, id, attempt));
    state.phase = ProcessingPhase::finalizing;
    sorvel::test::runTask(library.updateProcessing(state, id, attempt));
    const Voice other{100, QStringLiteral("Собеседник 1"), Voice::shade(0.72)};
    // Tests index these lines by position: 0 is the user's own voice with id 0, while 1 and 2 both
    // belong to voice 100.
    sorvel::test::runTask(library.completeProcessing(
        id, attempt,
        {{freshID(), Voice::me(), Voice::me().name, std::nullopt, QStringLiteral("Раз"),
          QStringLiteral("00:00")},
         {freshID(), other, other.name, std::nullopt, QStringLiteral("Два два"), QStringLiteral("00:02")},
         {freshID(), other, other.name, std::nullopt, QStringLiteral("Три"), QStringLiteral("00:05")}},
        {}));
    return id;
}

TEST_F(LibraryTest, EditsAreWrittenAndUndone) {
    Library library(manual.clock());
    const int id = finishedRecord(library, QStringLiteral("S3"));
    // Opens the file anew for each check, so an edit that changed only the Library in memory would
    // fail. No flush comes in between.
    const auto reread = [&] { return std::make_unique<Library>(manual.clock()); };

    // The title is trimmed before it is stored, so the second call compares equal and changes
    // nothing. A title of blanks is empty after trimming and is refused.
    EXPECT_TRUE(library.rename(id, QStringLiteral("  Итоги недели \n")));
    EXPECT_FALSE(library.rename(id, QStringLiteral("Итоги недели"))) << "already so named";
    EXPECT_FALSE(library.rename(id, QStringLiteral("   ")));
    EXPECT_FALSE(library.rename(id + 1000, QStringLiteral("Другое"))) << "no such record";
    // Four calls, one undo step: a rename that returns false must leave none, or the next undo
    // would appear to do nothing.
    ASSERT_EQ(undoSteps.size(), 1u);
    EXPECT_EQ(undoSteps.back().first, QStringLiteral("переименование записи"));
    EXPECT_EQ(reread()->item(id)->title, QStringLiteral("Итоги недели"));
    undo();
    EXPECT_EQ(reread()->item(id)->title, QStringLiteral("Встреча"));

    const QList<Turn> before = library.turns(id);
    EXPECT_EQ(library.retag({{before[2].id, 0}}, id), 1);
    EXPECT_EQ(library.retag({{before[0].id, 0}}, id), 0);
    EXPECT_EQ(reread()->turns(id)[2].voice.id, 0);
    undo();
    EXPECT_EQ(library.turns(id), before) << "the same lines, ids and all";
    EXPECT_EQ(reread()->turns(id)[2].voice.id, 100);

    const Person anna = LibraryHooks::shared().people.add(QStringLiteral("Анна"));
    // The same binding is given twice, and a single undo further down clears it. The repeat must
    // therefore add no step of its own.
    library.setSpeaker(anna.id, 100, id);
    library.setSpeaker(anna.id, 100, id);
    EXPECT_EQ(undoSteps.back().first, QStringLiteral("назначение спикера"));
    {
        // restampAll puts the bound person's name on the turns. The label stays as it was, so the
        // voice can go back to it once the binding is removed.
        const auto fresh = reread();
        fresh->restampAll();
        EXPECT_EQ(fresh->turns(id)[1].voice.name, QStringLiteral("Анна"));
        EXPECT_EQ(fresh->turns(id)[1].label, QStringLiteral("Собеседник 1"));
        EXPECT_EQ(fresh->turns(id)[1].person, anna.id);
    }
    EXPECT_EQ(library.clusters(anna.id).size(), 1);
    undo();
    EXPECT_TRUE(library.speakerTable(id).empty());
    EXPECT_EQ(library.turns(id)[1].voice.name, QStringLiteral("Собеседник 1"));
    EXPECT_FALSE(reread()->speakerPerson(100, id));

    const Voice other = library.turns(id)[1].voice;
    library.setSpeaker(anna.id, 100, id);
    // Emptied so that the step looked at next can only come from the merge.
    undoSteps.clear();
    library.merge(other, Voice::me(), id);
    EXPECT_EQ(undoSteps.back().first, QStringLiteral("объединение спикеров"));
    // Voice 100 has no lines left after the merge, so its share and its binding to a person go
    // too. The undo has to bring back the binding as well as the lines.
    EXPECT_EQ(library.item(id)->shares.size(), 1);
    EXPECT_TRUE(library.speakerTable(id).empty());
    EXPECT_EQ(reread()->turns(id)[1].voice.id, 0);
    undo();
    EXPECT_EQ(library.speakerPerson(100, id), anna.id);
    EXPECT_EQ(reread()->turns(id)[1].voice.id, 100);

    const Voice fresh = library.newVoice(id, std::nullopt);
    library.move(library.turns(id)[2].id, fresh, id);
    EXPECT_EQ(library.turns(id)[2].label, fresh.name) << "a voice without lines lends its name";
    EXPECT_EQ(reread()->turns(id)[2].voice.id, fresh.id);
    undo();
    EXPECT_EQ(reread()->turns(id)[2].voice.id, 100);
    expectDiskMatches(library);
}

// Views read the turns again when the revision changes: by then the turns carry the binding.
TEST_F(LibraryTest, TheRevisionOfABindingAndOfItsUndoComesAfterTheTurnsAreRenamed) {
    Library library(manual.clock());
    const int id = finishedRecord(library, QStringLiteral("S9"));
    const Person anna = LibraryHooks::shared().people.add(QStringLiteral("Анна"));
    QStringList heard;
    // The handler reads the turns inside the signal, which records what a view would see at that
    // moment. Were the signal sent before the renaming, the list would hold the old names, and an
    // extra signal would make it longer.
    QObject::connect(&library, &Library::transcriptRevisionChanged, &library,
                     [&] { heard.append(library.turns(id)[1].voice.name); });
    library.setSpeaker(anna.id, 100, id);
    undo();
    EXPECT_EQ(heard, (QStringList{"Анна", "Собеседник 1"}));
}

TEST_F(LibraryTest, ADeletionIsUndoneWithItsSummary) {
    Library library(manual.clock());
    // Both records have the same date, and the one added later comes first. So the first is at
    // index 1, the place that the removal reports and restore must give back.
    const int first = finishedRecord(library, QStringLiteral("S4"));
    const int second = finishedRecord(library, QStringLiteral("S5"));
    SorvelLink::Digest digest;
    digest.text = QStringLiteral("Договорились о сроках");
    library.storeSummary(digest, first);
    // Kept from before the removal, to be compared with the grave and with the identity after the
    // restore.
    const QString identity = *library.uuid(first);
    const QList<Turn> lines = library.turns(first);

    EXPECT_FALSE(library.remove(4242));
    const auto removed = library.remove(first);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->index, 1);
    EXPECT_EQ(library.allGraves().size(), 1);
    EXPECT_EQ(library.allGraves().front().uuid, identity);
    EXPECT_FALSE(Library(manual.clock()).item(first));

    // The grave of the old identity stays after the restore, so the record must return under a new
    // identity: under the old one it would still count as deleted.
    library.restore(*removed);
    EXPECT_EQ(library.recorded()[1].id, first);
    EXPECT_EQ(library.recorded()[0].id, second);
    Library fresh(manual.clock());
    EXPECT_EQ(fresh.summary(first), digest);
    EXPECT_EQ(fresh.turns(first).size(), lines.size());
    EXPECT_NE(fresh.uuid(first), identity) << "the phone forgets the old copy and gets this one anew";
    EXPECT_EQ(fresh.allGraves().size(), 1);
    EXPECT_EQ(fresh.itemID(ProcessingIdentity::recording(QStringLiteral("S4"))), first);
}

SorvelLink::Record phoneRecord(const QString& uuid, const QDateTime& date, const QString& duration,
                               const QDateTime& changedAt) {
    SorvelLink::Record record;
    record.uuid = uuid;
    record.date = date;
    record.duration = duration;
    record.changedAt = changedAt;
    record.title = QStringLiteral("С телефона");
    // Voice 2 bears a person's name and voice 3 only a separation label, which gives the naming
    // pass one voice to bind and one to leave alone.
    record.turns = {{0, QStringLiteral("Ты"), QStringLiteral("Алло"), QStringLiteral("00:00")},
                    {2, QStringLiteral("Мария"), QStringLiteral("Слышу"), QStringLiteral("00:02")},
                    {3, QStringLiteral("Собеседник 2"), QStringLiteral("Я тоже"), QStringLiteral("00:04")}};
    return record;
}

TEST_F(LibraryTest, AbsorbsAPhoneSnapshot) {
    Library library(manual.clock());
    const int linked = finishedRecord(library, QStringLiteral("S6"));
    const int unlinked = finishedRecord(library, QStringLiteral("S7"));
    const int doomed = finishedRecord(library, QStringLiteral("S8"));
    const QDateTime date = library.item(linked)->date;
    const QString linkedIdentity = *library.uuid(linked);
    const QString unlinkedIdentity = *library.uuid(unlinked);
    // An hour ahead of the clock, so that whatever bears this time is newer than the local
    // records. The linked record's phone version is dated ten seconds back and has to lose.
    const QDateTime later = manual.now().addSecs(3600);

    SorvelLink::Snapshot snapshot;
    // Deletion is matched by identity, so the grave names the doomed record's own uuid.
    snapshot.graves = {{*library.uuid(doomed), later}};
    // The phone still holds the linked record under its identity: that record is no twin.
    snapshot.records = {
        phoneRecord(linkedIdentity, date, QStringLiteral("01:00"), manual.now().addSecs(-10)),
        phoneRecord(QStringLiteral("PHONE-1"), date.addMSecs(400), QStringLiteral("01:00"), later),
        phoneRecord(QStringLiteral("PHONE-2"), date.addSecs(7200), QStringLiteral("12:00"), later)};
    snapshot.records[1].summary = SorvelLink::Digest{QStringLiteral("Итог с телефона")};
    // PHONE-1 is 400 ms off the local date with an equal duration, "01:00" for 60 seconds, so it
    // is taken for the unlinked record. PHONE-2 is two hours later and twelve minutes long,
    // matches nothing and becomes a new record. Three records, less one deleted, plus one added,
    // leaves three.
    library.absorb(snapshot);

    EXPECT_FALSE(library.item(doomed)) << "a tombstone newer than the last change deletes";
    EXPECT_EQ(library.uuid(linked), linkedIdentity) << "a linked record keeps its identity";
    EXPECT_EQ(library.uuid(unlinked), QStringLiteral("PHONE-1")) << "the unlinked twin takes the phone's";
    EXPECT_NE(unlinkedIdentity, QStringLiteral("PHONE-1"));
    EXPECT_EQ(library.turns(unlinked).size(), 3);
    EXPECT_EQ(library.summary(unlinked)->text, QStringLiteral("Итог с телефона"));
    EXPECT_EQ(library.turns(linked).size(), 3) << "an older phone version is not taken";
    // Both versions have three lines, so the count alone can't tell them apart; the text shows
    // that the local version stayed.
    EXPECT_EQ(library.turns(linked)[0].text, QStringLiteral("Раз"));
    const Item newest = library.recorded().front();
    EXPECT_EQ(library.uuid(newest.id), QStringLiteral("PHONE-2"));
    EXPECT_EQ(library.madeOn(newest.id), QStringLiteral("phone"));
    EXPECT_EQ(newest.duration, QStringLiteral("12:00"));

    ASSERT_TRUE(test::waitUntil([&] { return library.speakerPerson(2, newest.id).has_value(); }))
        << "a named phone voice gets its person";
    EXPECT_FALSE(library.speakerPerson(3, newest.id)) << "separation labels name nobody";

    Library fresh(manual.clock());
    EXPECT_EQ(fresh.recordedCount(), 3);
    EXPECT_EQ(fresh.uuid(unlinked), QStringLiteral("PHONE-1"));
    // The number is not the voice's id: voice 2 here and voice 3 in the first test both become
    // "Собеседник 3", each time beside another voice that already has the name "Собеседник 2".
    EXPECT_EQ(fresh.turns(newest.id)[1].label, QStringLiteral("Собеседник 3"))
        << "a person's name is no label";
    fresh.restampAll();
    EXPECT_EQ(fresh.turns(newest.id)[1].voice.name, QStringLiteral("Мария"));
    expectDiskMatches(library);
}

TEST_F(LibraryTest, ABurstOfTextEditsWritesOnce) {
    // A wait the clock has passed resumes from the event loop, and a write it asks for runs on the
    // writer's thread: once both have run, every write asked for so far is on the disk.
    const auto settled = [] {
        QCoreApplication::sendPostedEvents();
        LibraryWriter::shared().settle();
    };
    Library library(manual.clock());
    const int id = finishedRecord(library, QStringLiteral("S9"));
    // Brings every write still due from making the record to the disk before the inode is noted. A
    // late one would otherwise look like a write caused by the edits.
    settled();
    library.flush();
    settled();
    const ino_t written = inodeOf(libraryPath());
    // Each edit comes 200 ms after the one before and starts the wait again, so the pause is
    // counted from the last edit and not from the first.
    for (int edit = 0; edit < 3; ++edit) {
        library.updateTurn(id, library.turns(id)[0].id, QStringLiteral("Правка %1").arg(edit));
        manual.advance(std::chrono::milliseconds(200));
        settled();
    }
    EXPECT_EQ(inodeOf(libraryPath()), written) << "nothing before the pause";
    // The text it already has: no edit, so no new wait either.
    library.updateTurn(id, library.turns(id)[0].id, QStringLiteral("Правка 2"));
    // The last real edit was 200 ms ago, so this reaches 599 ms without a write, and the 2 ms
    // below reach 601 and bring it. Had the unchanged text restarted the wait, only 401 ms would
    // have passed by then and no write would come.
    manual.advance(std::chrono::milliseconds(399));
    settled();
    EXPECT_EQ(inodeOf(libraryPath()), written);
    manual.advance(std::chrono::milliseconds(2));
    ASSERT_TRUE(test::waitUntil([&] { return inodeOf(libraryPath()) != written; }));
    settled();
    const ino_t once = inodeOf(libraryPath());
    // Far beyond the pause, so a second write left waiting by one of the earlier edits would show
    // up as another inode.
    manual.advance(std::chrono::seconds(5));
    settled();
    EXPECT_EQ(inodeOf(libraryPath()), once) << "one write for the burst";
    EXPECT_EQ(Library(manual.clock()).turns(id)[0].text, QStringLiteral("Правка 2"));
}

TEST_F(LibraryTest, AnUnreadableLibraryIsNeverWritten) {
    // Here the list itself is a number, so there are no records to salvage, unlike the single bad
    // record in the first test. Saving now would replace the user's file with an empty list.
    writeLibrary("{\"items\": 5}");
    Library library(manual.clock());
    EXPECT_TRUE(library.readBroken());
    EXPECT_TRUE(notices.isEmpty() && conflicts.isEmpty())
        << "the notice waits for the event loop: the shell's hooks ask for the library being made";
    ASSERT_TRUE(test::waitUntil([&] { return notices.size() == 1; }));
    EXPECT_EQ(conflicts, QStringList{QStringLiteral("Список записей не прочитался")});
    // An edit made by hand is accepted and the failed save is reported through storeFailure.
    // beginProcessing throws instead, so its caller learns at once that the record can't be
    // stored.
    const int id = library.addText(QStringLiteral("Заметка"));
    EXPECT_TRUE(library.item(id)) << "edits stay in memory";
    EXPECT_EQ(library.storeFailure(), LibraryPersistenceError::sourceIsBroken().userText());
    EXPECT_THROW(sorvel::test::runTask(library.beginProcessing(
                     ProcessingIdentity::recording(QStringLiteral("S")), {}, {}, 0, {}, {}, {}, {})),
                 LibraryPersistenceError);
    // Neither the note nor the refused begin may have touched the file, so its bytes are the very
    // ones written at the start.
    EXPECT_EQ(libraryBytes(), QByteArray("{\"items\": 5}"));
    // The journal must tell both halves of the story: that the load failed, and that a later save
    // was held back because of it.
    QFile journal(Trace::filePath());
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(journal.readAll());
    EXPECT_TRUE(lines.contains(QStringLiteral("библиотека не прочиталась - ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("библиотека: не сохраняю - файл на диске не прочитался")));
}

} // namespace
} // namespace sorvel::proto
