// The saves one file's processing makes over a library of a thousand records: what they cost the
// main thread, and that what they leave on disk is the newest state whatever became of each write.

#include "LibraryFixture.h"
#include "SorvelProto/Library/LibraryStore.h"
#include "support/RunTask.h"

#include <QRandomGenerator>
#include <chrono>
#include <gtest/gtest.h>
#include <iostream>

namespace sorvel::proto {
namespace {

using test::LibraryTest;
using test::WriteFailure;
using Clock = std::chrono::steady_clock;

// A library as a person's grows it: a thousand finished records of some sixty lines each.
void writeThousandRecords() {
    QRandomGenerator random(20261228);
    const QStringList words = {QStringLiteral("договорились"), QStringLiteral("бюджет"),
                               QStringLiteral("следующей"),    QStringLiteral("неделе"),
                               QStringLiteral("посмотрим"),    QStringLiteral("макет"),
                               QStringLiteral("пришлю"),       QStringLiteral("вечером")};
    LibraryStore::Saved saved;
    saved.graves = QList<SorvelLink::Grave>{};
    const QDateTime start(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < 1000; ++i) {
        LibraryStore::SavedItem item;
        item.id = 1 + i;
        item.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        item.madeOn = QStringLiteral("linux");
        item.title = QStringLiteral("Встреча %1").arg(i);
        item.date = start.addSecs(qint64(i) * 3600);
        item.kind = QStringLiteral("recording");
        for (int line = 0; line < 60; ++line) {
            QStringList sentence;
            for (int w = 0; w < 12; ++w)
                sentence << words[int(random.bounded(words.size()))];
            item.turns.append({line % 2 == 0 ? 0 : 100,
                               line % 2 == 0 ? QStringLiteral("Ты") : QStringLiteral("Собеседник 1"),
                               std::nullopt, line % 2 == 0 ? 1.0 : 0.72, sentence.join(' '),
                               Library::length(line * 7.0)});
        }
        item.duration = 60 * 7.0;
        item.caption = Library::length(item.duration);
        saved.items.append(std::move(item));
    }
    LibraryStore::save(saved);
}

class LibraryProcessingSavesTest : public LibraryTest {
protected:
    // Runs a step, adding what it held the main thread to the total.
    template <typename Step>
    void timed(Step step) {
        const auto start = Clock::now();
        step();
        const auto took = Clock::now() - start;
        held += took;
        each << QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
        ++steps;
    }
    // The record's processing as the file holds it, read without a second library (which would
    // take it for work a quit cut short).
    static RecordProcessingState storedState(int id) {
        const LibraryStore::Read read = LibraryStore::load();
        const auto* loaded = std::get_if<LibraryStore::Loaded>(&read);
        if (!loaded) return {};
        for (const LibraryStore::SavedItem& item : loaded->items)
            if (item.id == id && item.processing) return *item.processing;
        return {};
    }
    Clock::duration held{};
    QStringList each;
    int steps = 0;
};

// One file's processing as the import queue and the recording's run write it: begun, its progress
// by tenths, finalized, its lines and marks handed over. The figure is printed, not asserted.
TEST_F(LibraryProcessingSavesTest, AFileProcessedOverAThousandRecordsLeavesTheNewestStateOnDisk) {
    writeThousandRecords();
    Library library(manual.clock());
    ASSERT_EQ(library.recordedCount(), 1000);
    const ProcessingIdentity identity = ProcessingIdentity::importJob(QStringLiteral("J"));
    int id = 0;
    timed([&] {
        id = sorvel::test::runTask(library.beginProcessing(identity, QStringLiteral("Новая"), manual.now(),
                                                           600, QStringLiteral("/j/a.m4a"),
                                                           QStringLiteral("linux"), {4}, {}));
    });
    RecordProcessingState state = *library.processingState(id);
    const QUuid attempt = *state.attemptID;
    state.phase = ProcessingPhase::transcribing;
    for (int tenth = 0; tenth < 10; ++tenth) {
        state.progress = tenth / 10.0;
        timed([&] { sorvel::test::runTask(library.updateProcessing(state, id, attempt)); });
    }
    EXPECT_EQ(library.item(id)->badge, ItemBadge::working(90));
    state.phase = ProcessingPhase::finalizing;
    state.progress = 1;
    timed([&] { sorvel::test::runTask(library.updateProcessing(state, id, attempt)); });
    const QList<Turn> lines = {{freshID(), Voice::me(), Voice::me().name, std::nullopt,
                                QStringLiteral("Итог"), QStringLiteral("00:00")}};
    timed([&] { sorvel::test::runTask(library.completeProcessing(id, attempt, lines, {})); });
    LibraryHooks::shared().attachMarks = [](const QList<int>&, int) {};
    timed([&] { sorvel::test::runTask(library.commitPendingAttachments(id)); });
    std::cout << "main thread in " << steps << " processing saves over 1000 records: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(held).count()
              << " ms (each: " << each.join(QStringLiteral(", ")).toStdString() << ")\n";

    // An edit of a record no step touched: what it changes is written.
    library.rename(500, QStringLiteral("Переименована"));
    library.flush();
    // Records kept from earlier writes read as if every record had been written anew.
    EXPECT_EQ(libraryBytes(), LibraryStore::encode(library.storedForm()));
    Library fresh(manual.clock());
    EXPECT_EQ(fresh.recordedCount(), 1001);
    EXPECT_EQ(fresh.turns(id).size(), 1);
    EXPECT_FALSE(fresh.processingState(id));
    expectDiskMatches(fresh);
}

// Progress a write could not store stays in memory, the window is told, and the next write that
// goes through stores it; no later step is overtaken by it.
TEST_F(LibraryProcessingSavesTest, ProgressAWriteCouldNotStoreIsStoredByTheNext) {
    Library library(manual.clock());
    const ProcessingIdentity identity = ProcessingIdentity::importJob(QStringLiteral("P"));
    const int id = sorvel::test::runTask(library.beginProcessing(identity, QStringLiteral("Файл"),
                                                                 manual.now(), 60, QStringLiteral("/p/a.m4a"),
                                                                 QStringLiteral("linux"), {}, {}));
    RecordProcessingState state = *library.processingState(id);
    const QUuid attempt = *state.attemptID;
    state.phase = ProcessingPhase::transcribing;
    state.progress = 0.1;
    sorvel::test::runTask(library.updateProcessing(state, id, attempt));
    {
        WriteFailure full;
        state.progress = 0.5;
        sorvel::test::runTask(library.updateProcessing(state, id, attempt));
        library.flush();
    }
    EXPECT_EQ(library.item(id)->badge, ItemBadge::working(50)) << "the progress stays shown";
    EXPECT_EQ(library.processingState(id)->progress, 0.5);
    ASSERT_TRUE(library.storeFailure().has_value());
    EXPECT_TRUE(library.storeFailure()->startsWith(QStringLiteral("Библиотека не сохранилась: ")));
    EXPECT_EQ(storedState(id).progress, 0.1) << "the file keeps its last whole state";
    state.progress = 0.7;
    sorvel::test::runTask(library.updateProcessing(state, id, attempt));
    state.phase = ProcessingPhase::finalizing;
    state.progress = 1;
    sorvel::test::runTask(library.updateProcessing(state, id, attempt));
    library.flush();
    EXPECT_FALSE(library.storeFailure().has_value());
    EXPECT_EQ(storedState(id).phase, ProcessingPhase::finalizing);
    EXPECT_EQ(storedState(id).progress, 1.0);
    expectDiskMatches(library);
}

} // namespace
} // namespace sorvel::proto
