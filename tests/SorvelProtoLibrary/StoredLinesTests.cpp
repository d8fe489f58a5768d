// Lines kept as the file spells them answer every question as their decoded turns do, and the
// file written from either form is the same, byte for byte.

#include "LibraryFixture.h"

#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

using test::LibraryTest;

LibraryStore::SavedTurn said(int voice, const QString& name, double shade, const QString& text,
                             std::optional<QUuid> person = std::nullopt) {
    return {voice, name, person,
            shade, text, QStringLiteral("00:%1").arg(voice % 60, 2, 10, QLatin1Char('0'))};
}

LibraryStore::SavedItem record(int id, int day, QList<LibraryStore::SavedTurn> turns) {
    LibraryStore::SavedItem item;
    item.id = id;
    item.uuid = QStringLiteral("00000000-0000-4000-8000-00000000%1").arg(id, 4, 10, QLatin1Char('0'));
    item.madeOn = QStringLiteral("mac");
    item.date = QDateTime(QDate(2026, 3, day), QTime(10, 0), Qt::UTC);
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
    first.speakers = std::map<QString, QString>{{QStringLiteral("100"), upperCaseUuid(maria)}};
    first.summary = SorvelLink::Digest{QStringLiteral("Итог"), {QStringLiteral("пункт")}, {}, {}, {}, {}, {}};
    first.processingIdentity = ProcessingIdentity::recording(QStringLiteral("S1"));
    RecordProcessingState failed = RecordProcessingState::fresh(*first.processingIdentity, first.date);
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

const QList<int> awkwardIDs = {1001, 1002, 1003, 1004};

// A line without its id, which is new whenever a line is made.
struct Shown {
    Voice voice;
    QString label;
    std::optional<QUuid> person;
    QString text;
    QString time;

    friend bool operator==(const Shown&, const Shown&) = default;
};

QList<Shown> shown(const QList<Turn>& lines) {
    QList<Shown> result;
    for (const Turn& line : lines)
        result.append({line.voice, line.label, line.person, line.text, line.time});
    return result;
}

QList<std::pair<Voice, double>> weights(const QList<Share>& shares) {
    QList<std::pair<Voice, double>> result;
    for (const Share& share : shares)
        result.append({share.voice, share.weight});
    return result;
}

TEST_F(LibraryTest, StoredLinesAnswerAsTheirDecodedTurnsDo) {
    const Person maria = LibraryHooks::shared().people.add(QStringLiteral("Мария"));
    LibraryStore::save(awkwardLibrary(maria.id));
    Library stored(manual.clock());
    Library decoded(manual.clock());
    for (const int id : awkwardIDs)
        (void)decoded.turns(id);

    const QList<Turn> first = decoded.turns(1001);
    ASSERT_EQ(first.size(), 6);
    EXPECT_EQ(first[0].text, QStringLiteral("Привет, \"мир\" \\ путь\nвторая\tстрока\x01"));
    EXPECT_EQ(first[2].label, QStringLiteral("Собеседник 3")) << "a person's name is no label";
    EXPECT_EQ(first[3].voice.color, Voice::shade(0.5)) << "each line keeps its own shade";
    EXPECT_EQ(first[4].text, QStringLiteral("a\r\nb"));
    EXPECT_EQ(decoded.turns(1002)[0].person, maria.id);
    EXPECT_EQ(decoded.speakerPerson(5, 1002), maria.id) << "lines' persons make the table";

    for (const int id : awkwardIDs) {
        SCOPED_TRACE(id);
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
        EXPECT_EQ(weights(stored.item(id)->shares), weights(decoded.item(id)->shares));
        EXPECT_EQ(shown(stored.turns(id)), shown(decoded.turns(id)));
    }
    EXPECT_EQ(stored.turns(1001)[1].voice.name, QStringLiteral("Мария"));
    EXPECT_EQ(stored.turns(1001)[1].label, QStringLiteral("Собеседник 1"));

    stored.persistThrowing();
    const QByteArray fromStored = libraryBytes();
    decoded.persistThrowing();
    EXPECT_EQ(libraryBytes(), fromStored) << "both forms write the same file";
    EXPECT_EQ(LibraryStore::encode(stored.storedForm()), fromStored);
    Library again(manual.clock());
    again.persistThrowing();
    EXPECT_EQ(libraryBytes(), fromStored) << "a library read back writes what it read";
}

TEST_F(LibraryTest, AnEditTakenBackBeforeItsWriteDatesNoChange) {
    LibraryStore::save(awkwardLibrary(QUuid::createUuid()));
    Library library(manual.clock());
    manual.advance(std::chrono::hours(1));
    for (const int id : {1001, 1002, 1004}) {
        const Turn line = library.turns(id).front();
        library.updateTurn(id, line.id, line.text + QStringLiteral("!"));
        library.updateTurn(id, library.turns(id).front().id, line.text);
    }
    // The one real change.
    library.updateTurn(1004, library.turns(1004).back().id, QStringLiteral("Новая реплика"));
    library.flush();

    const QDateTime changedBefore = QDateTime(QDate(2026, 3, 1), QTime(10, 1), Qt::UTC);
    Library fresh(manual.clock());
    EXPECT_EQ(fresh.changed(1001), changedBefore);
    EXPECT_EQ(fresh.changed(1002), changedBefore.addDays(1));
    EXPECT_EQ(fresh.changed(1003), changedBefore.addDays(2)) << "untouched";
    EXPECT_EQ(fresh.changed(1004), manual.now());
    expectDiskMatches(library);
}

} // namespace
} // namespace sorvel::proto
