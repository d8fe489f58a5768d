// Lines kept as the file spells them answer every question as their decoded turns do, and the
// file written from either form is the same, byte for byte.

#include "LibraryFixture.h"

#include <QFile>
#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

using test::LibraryTest;

// The time comes from the voice, not from the line's place: voice 100 gives 00:40 and voice 101
// gives 00:41. Lines of one voice therefore share a time and are told apart by their text or
// shade.
LibraryStore::SavedTurn said(int voice, const QString& name, double shade, const QString& text,
                             std::optional<QUuid> person = std::nullopt) {
    return {voice, name, person,
            shade, text, QStringLiteral("00:%1").arg(voice % 60, 2, 10, QLatin1Char('0'))};
}

// The id must have at most four digits: padded to four, it completes the twelve of the uuid's last
// group, as in 000000001001 for 1001.
LibraryStore::SavedItem record(int id, int day, QList<LibraryStore::SavedTurn> turns) {
    LibraryStore::SavedItem item;
    item.id = id;
    item.uuid = QStringLiteral("00000000-0000-4000-8000-00000000%1").arg(id, 4, 10, QLatin1Char('0'));
    item.madeOn = QStringLiteral("mac");
    item.date = QDateTime(QDate(2026, 3, day), QTime(10, 0), Qt::UTC);
    // A minute after the record's own date, so a test can tell a kept change date from one taken
    // from the record or from the clock.
    item.changedAt = item.date.addSecs(60);
    item.title = QStringLiteral("Запись %1").arg(id);
    item.duration = 65;
    item.caption = QStringLiteral("01:05");
    item.kind = QStringLiteral("recording");
    item.turns = std::move(turns);
    return item;
}

// Records whose lines hold what the file's form makes awkward: escapes, characters outside the
// basic plane, combining marks, a carriage return, an empty line, a person's name for a label,
// persons on lines, one voice in two shades, a record without lines.
LibraryStore::Saved awkwardLibrary(const QUuid& maria) {
    LibraryStore::Saved saved;
    saved.graves = QList<SorvelLink::Grave>{};
    LibraryStore::SavedItem first = record(
        1001, 1,
        {said(0, QStringLiteral("Ты"), 1, QStringLiteral("Привет, \"мир\" \\ путь\nвторая\tстрока\x01")),
         said(100, QStringLiteral("Собеседник 1"), 0.72, QStringLiteral("😀 и 𝄞")),
         said(3, QStringLiteral("Анна"), 0.5, QStringLiteral("е\u0301ж и ґ")),
         said(100, QStringLiteral("Собеседник 1"), 0.5, QStringLiteral("другой оттенок")),
         said(101, QStringLiteral("Спикер 2"), 0.5, QStringLiteral("a\r\nb")),
         said(0, QStringLiteral("Ты"), 1, QString())});
    // Here the person is bound through the record's table and no line names her; the second record
    // does the opposite, with persons on lines and no table.
    first.speakers = std::map<QString, QString>{{QStringLiteral("100"), upperCaseUuid(maria)}};
    first.summary = SorvelLink::Digest{QStringLiteral("Итог"), {QStringLiteral("пункт")}, {}, {}, {}, {}, {}};
    first.processingIdentity = ProcessingIdentity::recording(QStringLiteral("S1"));
    RecordProcessingState failed = RecordProcessingState::fresh(*first.processingIdentity, first.date);
    // A failed run is over, so loading does not treat it as interrupted and leaves the record's
    // change date alone. A running phase would be dated anew.
    failed.phase = ProcessingPhase::failed;
    failed.failure = ProcessingFailure::cancelled;
    first.processing = failed;
    LibraryStore::SavedItem second =
        record(1002, 2,
               {said(5, QStringLiteral("Мария"), 0.34, QStringLiteral("строка"), maria),
                said(5, QStringLiteral("Мария"), 0.34, QStringLiteral("ещё"), maria),
                said(7, QString(), 0.26, QStringLiteral("без имени"))});
    LibraryStore::SavedItem empty = record(1003, 3, {});
    empty.kind = QStringLiteral("document");
    empty.caption = QStringLiteral("0 знаков");
    empty.duration = 0;
    QList<LibraryStore::SavedTurn> talk;
    for (int i = 0; i < 12; ++i)
        talk.append(said(i % 2 ? 100 : 0, i % 2 ? QStringLiteral("Собеседник 1") : QStringLiteral("Ты"),
                         i % 2 ? 0.72 : 1, QStringLiteral("Реплика номер %1").arg(i)));
    saved.items = {first, second, empty, record(1004, 4, talk)};
    return saved;
}

// Has to list the ids that awkwardLibrary gives its records.
const QList<int> awkwardIDs = {1001, 1002, 1003, 1004};

// A line without its id, which is new whenever a line is made.
struct Shown {
    Voice voice;
    QString label;
    std::optional<QUuid> person;
    QString text;
    QString time;

    // Compares every field, the voice included, so a difference in a voice's name or shade counts.
    friend bool operator==(const Shown&, const Shown&) = default;
};

QList<Shown> shown(const QList<Turn>& lines) {
    QList<Shown> result;
    for (const Turn& line : lines)
        result.append({line.voice, line.label, line.person, line.text, line.time});
    return result;
}

// Leaves out the shares' ids, which differ between two libraries. The weights are compared
// exactly, so both ways of counting have to arrive at the same number.
QList<std::pair<Voice, double>> weights(const QList<Share>& shares) {
    QList<std::pair<Voice, double>> result;
    for (const Share& share : shares)
        result.append({share.voice, share.weight});
    return result;
}

TEST_F(LibraryTest, StoredLinesAnswerAsTheirDecodedTurnsDo) {
    // Added before the libraries are made, since the file refers to her by this id and the names
    // shown later come from the people.
    const Person maria = LibraryHooks::shared().people.add(QStringLiteral("Мария"));
    LibraryStore::save(awkwardLibrary(maria.id));
    Library stored(manual.clock());
    Library decoded(manual.clock());
    // Asking for the turns decodes a record's lines. Only this library is asked here, so the other
    // still answers from the file's spelling in the comparisons that follow.
    for (const int id : awkwardIDs)
        (void)decoded.turns(id);

    const QList<Turn> first = decoded.turns(1001);
    ASSERT_EQ(first.size(), 6);
    EXPECT_EQ(first[0].text, QStringLiteral("Привет, \"мир\" \\ путь\nвторая\tстрока\x01"));
    // The file labels this line with a person's name; the label is made again from the voice's
    // number, 3.
    EXPECT_EQ(first[2].label, QStringLiteral("Собеседник 3")) << "a person's name is no label";
    EXPECT_EQ(first[3].voice.color, Voice::shade(0.5)) << "each line keeps its own shade";
    EXPECT_EQ(first[4].text, QStringLiteral("a\r\nb"));
    EXPECT_EQ(decoded.turns(1002)[0].person, maria.id);
    // Record 1002 was saved without a table, so this answer can only come from the persons on its
    // lines.
    EXPECT_EQ(decoded.speakerPerson(5, 1002), maria.id) << "lines' persons make the table";

    for (const int id : awkwardIDs) {
        SCOPED_TRACE(id);
        // The left side was worked out from the stored text, the right side is counted anew from
        // decoded turns.
        EXPECT_EQ(weights(stored.item(id)->shares), weights(Library::shares(decoded.turns(id))));
        EXPECT_EQ(stored.hasNamedVoices(id), decoded.hasNamedVoices(id));
        EXPECT_EQ(stored.newVoice(id), decoded.newVoice(id));
        EXPECT_EQ(stored.speakerTable(id), decoded.speakerTable(id));
    }
    EXPECT_EQ(stored.clusters(maria.id), decoded.clusters(maria.id));

    // Binding voices to people renames them; the stored form follows without being decoded.
    stored.restampAll();
    decoded.restampAll();
    for (const int id : awkwardIDs) {
        SCOPED_TRACE(id);
        // The shares are compared before the turns, because asking for the turns decodes the
        // lines.
        EXPECT_EQ(weights(stored.item(id)->shares), weights(decoded.item(id)->shares));
        EXPECT_EQ(shown(stored.turns(id)), shown(decoded.turns(id)));
    }
    // Binding changes the voice's name, while the label keeps what the line was first called.
    EXPECT_EQ(stored.turns(1001)[1].voice.name, QStringLiteral("Мария"));
    EXPECT_EQ(stored.turns(1001)[1].label, QStringLiteral("Собеседник 1"));

    stored.persistThrowing();
    // Kept aside because the next write replaces the file.
    const QByteArray fromStored = libraryBytes();
    decoded.persistThrowing();
    EXPECT_EQ(libraryBytes(), fromStored) << "both forms write the same file";
    EXPECT_EQ(LibraryStore::encode(stored.storedForm()), fromStored);
    Library again(manual.clock());
    // Nothing has asked this library for turns, so its lines are written from the form they were
    // read in.
    again.persistThrowing();
    EXPECT_EQ(libraryBytes(), fromStored) << "a library read back writes what it read";
}

TEST_F(LibraryTest, AnEditTakenBackBeforeItsWriteDatesNoChange) {
    LibraryStore::save(awkwardLibrary(QUuid::createUuid()));
    Library library(manual.clock());
    // Moves the clock away from the saved dates, so that a record dated by mistake would show.
    manual.advance(std::chrono::hours(1));
    // Record 1003 is left out because it has no lines, and front() needs one.
    for (const int id : {1001, 1002, 1004}) {
        // A copy, so it still holds the first text after the edit below and can put it back.
        const Turn line = library.turns(id).front();
        library.updateTurn(id, line.id, line.text + QStringLiteral("!"));
        // Both edits come before any flush here; what counts is that the record ends up storing
        // what it stored before.
        library.updateTurn(id, library.turns(id).front().id, line.text);
    }
    // The one real change.
    library.updateTurn(1004, library.turns(1004).back().id, QStringLiteral("Новая реплика"));
    library.flush();

    // The saved change date of record 1001, a minute past ten on day 1. The next two records lie a
    // day apart each, hence the added days below.
    const QDateTime changedBefore = QDateTime(QDate(2026, 3, 1), QTime(10, 1), Qt::UTC);
    // Read anew from the disk, so the dates checked are the ones written and not those in memory.
    Library fresh(manual.clock());
    EXPECT_EQ(fresh.changed(1001), changedBefore);
    EXPECT_EQ(fresh.changed(1002), changedBefore.addDays(1));
    EXPECT_EQ(fresh.changed(1003), changedBefore.addDays(2)) << "untouched";
    EXPECT_EQ(fresh.changed(1004), manual.now());
    expectDiskMatches(library);
}

// A library large enough to be mapped, parsed in slices and made a few records at once, with
// something of each record's own in every map. It agrees record by record with the library the
// same records make one after another (which a repeated id makes it take), writes what a fresh
// load reads, dates only its interrupted records, and its lines outlive an edit and a save.
TEST_F(LibraryTest, ALargeLibraryIsMadeAsOneRecordAfterAnotherWouldBe) {
    const Person maria = LibraryHooks::shared().people.add(QStringLiteral("Мария"));
    LibraryStore::Saved saved;
    saved.graves = QList<SorvelLink::Grave>{};
    // Ids run from 3000 to 5399 in the order of the list, so a record's place is its id less 3000.
    for (int i = 0; i < 2400; ++i) {
        QList<LibraryStore::SavedTurn> talk;
        for (int line = 0; line < 16; ++line)
            talk.append(said(line % 2 ? 100 + i % 3 : 0,
                             line % 2 ? QStringLiteral("Собеседник %1").arg(1 + i % 3) : QStringLiteral("Ты"),
                             line % 2 ? 0.72 : 1,
                             QStringLiteral("Реплика %1 записи %2: обсуждаем сроки, бюджет и план работ").arg(line).arg(i)));
        // Many records share a day, so their order is the file's.
        LibraryStore::SavedItem item = record(3000 + i, 1 + i % 28, talk);
        // Six kinds in turn, 400 records of each, so neighbours differ in kind. Most values carry
        // the record's number, and one that landed at the wrong record would be noticed.
        switch (i % 6) {
        case 0:
            // Saved without an identity: the library has to give it one, and doing so must not
            // date the record as changed.
            item.uuid.reset();
            break;
        case 1:
            item.summary = SorvelLink::Digest{QStringLiteral("Итог %1").arg(i), {QStringLiteral("пункт")}, {}, {}, {}, {}, {}};
            item.speakers = std::map<QString, QString>{{QStringLiteral("100"), upperCaseUuid(maria.id)}};
            break;
        case 2: {
            item.processingIdentity = ProcessingIdentity::recording(QStringLiteral("S%1").arg(i));
            // Left in the middle of its run, as after a quit: the load finds it interrupted and
            // dates it with the current time.
            RecordProcessingState running = RecordProcessingState::fresh(*item.processingIdentity, item.date);
            running.phase = ProcessingPhase::transcribing;
            running.progress = 0.5;
            item.processing = running;
            break;
        }
        case 3:
            item.audioPath = QStringLiteral("/data/%1.m4a").arg(i);
            item.pendingMarks = QList<int>{i, i + 5};
            item.pendingShots = std::map<int, QString>{{i, QStringLiteral("shot-%1.png").arg(i)}};
            break;
        case 4:
            // One segment has the last value and the other lacks it, so both forms go through the
            // load.
            item.dropped = {{1, 2, QStringLiteral("э"), QStringLiteral("repetition"), 4},
                            {3, 4, QStringLiteral("а"), QStringLiteral("gibberish"), std::nullopt}};
            break;
        default:
            item.kind = QStringLiteral("document");
            item.caption = QStringLiteral("%1 знаков").arg(i);
            break;
        }
        saved.items.append(std::move(item));
    }
    // Separates the current time from the saved dates; without it the check of the interrupted
    // records would prove little.
    manual.advance(std::chrono::hours(1));
    LibraryStore::save(saved);
    // Guards the test itself: at least 8 MiB, about 3,500 bytes a record. A smaller file might not
    // take the path for large ones.
    ASSERT_GE(libraryBytes().size(), 8 << 20);
    Library made(manual.clock());
    // Puts the new identities and the interrupted records' dates on disk before the next library
    // reads them.
    made.flush();

    Library fresh(manual.clock());
    for (const LibraryStore::SavedItem& item : saved.items)
        EXPECT_EQ(fresh.changed(item.id), item.processing ? manual.now() : *item.changedAt) << item.id;
    expectDiskMatches(made);

    // The same records and one more of the first one's id, older than all: each map then holds
    // that one's values for the id, and the library is made record after record.
    LibraryStore::Saved repeated = saved;
    LibraryStore::SavedItem again = saved.items.front();
    // A year older than its twin, so it sorts behind all the others and can be taken off the end
    // of the rows below.
    again.date = again.date.addYears(-1);
    // No other record has this number, as the ids end at 5399; finding it later shows which of the
    // two records won.
    again.uuid = QStringLiteral("00000000-0000-4000-8000-000000009999");
    repeated.items.append(again);
    LibraryStore::save(repeated);
    Library oneByOne(manual.clock());
    oneByOne.flush();

    QList<int> rows, rowsOneByOne;
    for (const Item& item : made.recorded())
        rows.append(item.id);
    for (const Item& item : oneByOne.recorded())
        rowsOneByOne.append(item.id);
    // Checks the extra row and removes it at once, which leaves both lists with the same 2400 rows
    // to compare in order.
    ASSERT_EQ(rowsOneByOne.takeLast(), again.id);
    EXPECT_EQ(rows, rowsOneByOne);
    EXPECT_EQ(oneByOne.uuid(again.id), again.uuid);
    // Works on a copy and clears the ids of the shares, which are not the same in two libraries.
    const auto withoutIDs = [](Item item) {
        for (Share& share : item.shares)
            share.id = {};
        return item;
    };
    for (const LibraryStore::SavedItem& item : saved.items) {
        const int id = item.id;
        // The repeated id holds the older record's values in one library and the first one's in
        // the other, so the two are not expected to agree on it.
        if (id == again.id) continue;
        SCOPED_TRACE(id);
        ASSERT_TRUE(made.item(id) && oneByOne.item(id));
        EXPECT_TRUE(withoutIDs(*made.item(id)) == withoutIDs(*oneByOne.item(id)));
        EXPECT_TRUE(shown(made.turns(id)) == shown(oneByOne.turns(id)));
        EXPECT_TRUE(made.speakerTable(id) == oneByOne.speakerTable(id));
        EXPECT_EQ(made.audio(id), oneByOne.audio(id));
        EXPECT_TRUE(made.summary(id) == oneByOne.summary(id));
        EXPECT_TRUE(made.processingState(id) == oneByOne.processingState(id));
        EXPECT_TRUE(made.processingIdentity(id) == oneByOne.processingIdentity(id));
        // Only the interrupted records have an identity; for these the way back from identity to
        // id must work too.
        if (const auto identity = made.processingIdentity(id)) {
            EXPECT_EQ(made.itemID(*identity), id);
        }
        EXPECT_EQ(made.pendingMarks(id), oneByOne.pendingMarks(id));
        EXPECT_TRUE(made.pendingShots(id) == oneByOne.pendingShots(id));
        EXPECT_TRUE(made.dropped(id) == oneByOne.dropped(id));
        EXPECT_EQ(made.madeOn(id), oneByOne.madeOn(id));
        EXPECT_EQ(made.changed(id), oneByOne.changed(id));
        EXPECT_EQ(made.hasNamedVoices(id), oneByOne.hasNamedVoices(id));
        if (item.uuid) {
            EXPECT_EQ(made.uuid(id), item.uuid);
        } else {
            // Each library made this identity for itself, so the two cannot be compared; it only
            // has to be there.
            EXPECT_TRUE(made.uuid(id) && !made.uuid(id)->isEmpty());
        }
    }

    // Lines still as read, asked for after an edit of their record and a save.
    const int renamed = saved.items[7].id, untouched = saved.items[8].id;
    made.rename(renamed, QStringLiteral("Новое имя"));
    made.flush();
    for (const int id : {renamed, untouched}) {
        QStringList texts;
        for (const Turn& line : made.turns(id))
            texts.append(line.text);
        QStringList expected;
        for (const LibraryStore::SavedTurn& line : saved.items[id - 3000].turns)
            expected.append(line.text);
        EXPECT_EQ(texts, expected) << id;
    }

    // A record of the mapped file lost: the copy holds the file's bytes as they are on disk.
    QByteArray damaged = libraryBytes();
    // A replacement that finds nothing changes nothing and says nothing, so the spelling is
    // checked first.
    ASSERT_TRUE(damaged.contains("\"title\": \"Запись 3005\""));
    // A number where a title belongs makes one record unreadable while the file stays valid JSON:
    // 2399 records load and one is counted as lost.
    damaged.replace("\"title\": \"Запись 3005\"", "\"title\": 5");
    writeLibrary(damaged);
    const LibraryStore::Read read = LibraryStore::load({.linesAsStored = true});
    const auto* loaded = std::get_if<LibraryStore::Loaded>(&read);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->lost.size(), 1);
    EXPECT_EQ(loaded->items.size(), saved.items.size() - 1);
    // The load itself puts the copy aside, under a name with this beginning.
    const QStringList copies = filesStartingWith(QStringLiteral("proto-library.broken-"));
    ASSERT_EQ(copies.size(), 1);
    QFile copy(folder() + QLatin1Char('/') + copies.front());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Compared with the bytes as they were before the load, damaged record included, so that
    // nothing of it is gone for good.
    EXPECT_TRUE(copy.readAll() == damaged);
}

} // namespace
} // namespace sorvel::proto
