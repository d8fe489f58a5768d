// Writes run on another thread: the file is never torn, saves land in the order they were asked
// for, writes whose caller needs the outcome wait for the earlier ones, a write's outcome never
// reaches a record removed meanwhile, and quitting finishes what is under way. Records are
// encoded again only when what they store changed, and the encoding ahead after a start stands
// for no save.

#include "LibraryFixture.h"
#include "SorvelProto/Library/LibraryWriter.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"

#include <QTimer>
#include <functional>
#include <future>
#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

using test::LibraryTest;

// A library large enough that a write takes a while: 300 records of 40 lines.
void writeSizeableLibrary() {
    LibraryStore::Saved saved;
    const QDateTime start(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < 300; ++i) {
        LibraryStore::SavedItem item;
        item.id = 1000 + i;
        item.uuid = upperCaseUuid(QUuid::createUuid());
        item.date = start.addSecs(qint64(i) * 3600);
        item.title = QStringLiteral("Встреча %1").arg(i);
        item.duration = 600;
        for (int line = 0; line < 40; ++line)
            item.turns.append({line % 2 ? 100 : 0,
                               line % 2 ? QStringLiteral("Собеседник 1") : QStringLiteral("Ты"), std::nullopt,
                               line % 2 ? 0.72 : 1,
                               QStringLiteral("Реплика %1 о сроках, бюджете и планах на квартал").arg(line),
                               Library::length(line * 15.0)});
        saved.items.append(std::move(item));
    }
    LibraryStore::save(saved);
}

std::optional<QString> titleOnDisk(int id) {
    const LibraryStore::Read read = LibraryStore::load();
    const auto* loaded = std::get_if<LibraryStore::Loaded>(&read);
    if (!loaded) return std::nullopt;
    for (const LibraryStore::SavedItem& item : loaded->items)
        if (item.id == id) return item.title;
    return QString();
}

TEST_F(LibraryTest, EditsReachTheDiskInOrderAndTheFileIsNeverTorn) {
    writeSizeableLibrary();
    Library library(manual.clock());
    const int id = library.recorded().front().id;
    int lastSeen = -1;
    for (int step = 0; step < 30; ++step) {
        library.rename(id, QStringLiteral("Шаг %1").arg(step));
        // Lets finished writes land and the next one start.
        QCoreApplication::processEvents();
        const std::optional<QString> title = titleOnDisk(id);
        ASSERT_TRUE(title) << "the file reads whole at every moment";
        const int seen = title->startsWith(QStringLiteral("Шаг ")) ? title->mid(4).toInt() : -1;
        EXPECT_GE(seen, lastSeen) << "an older state never follows a newer one";
        lastSeen = seen;
    }
    library.flush();
    EXPECT_EQ(titleOnDisk(id), QStringLiteral("Шаг 29"));
    expectDiskMatches(library);
    const LibraryStore::Saved previous = [] {
        QFile file(LibraryStore::previousCopyPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const auto decoded = LibraryStore::decode(file.readAll());
        EXPECT_FALSE(decoded.damaged);
        const auto* loaded = std::get_if<LibraryStore::Loaded>(&decoded.read);
        return loaded ? LibraryStore::Saved{loaded->items, loaded->graves} : LibraryStore::Saved{};
    }();
    EXPECT_EQ(previous.items.size(), 300) << "the previous copy is a whole file too";
}

TEST_F(LibraryTest, AWriteThatReportsBackWaitsForTheEarlierOnes) {
    writeSizeableLibrary();
    Library library(manual.clock());
    const int id = library.recorded().front().id;
    library.rename(id, QStringLiteral("Переименована"));
    const int begun = sorvel::test::runTask(
        library.beginProcessing(ProcessingIdentity::recording(QStringLiteral("S")), QStringLiteral("Новая"),
                                manual.now(), 10, QStringLiteral("/a"), QStringLiteral("mac"), {}, {}));
    // No flush: the record is on disk when beginProcessing returns, the rename before it.
    const LibraryStore::Read read = LibraryStore::load();
    const auto* loaded = std::get_if<LibraryStore::Loaded>(&read);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->items.size(), 301);
    EXPECT_EQ(loaded->items.front().id, begun);
    EXPECT_EQ(titleOnDisk(id), QStringLiteral("Переименована"));
    expectDiskMatches(library);
}

TEST_F(LibraryTest, ARecordRemovedWhileItsFirstWriteIsUnderWayTakesNothingFromIt) {
    Library library(manual.clock());
    const int id = library.addText(QStringLiteral("Черновик"));
    // The write minting its identity is under way; its outcome lands after the removal.
    const auto removed = library.remove(id);
    ASSERT_TRUE(removed);
    library.flush();
    EXPECT_FALSE(library.uuid(id));
    EXPECT_TRUE(library.allGraves().isEmpty()) << "the phone never had an identity to forget";
    library.restore(*removed);
    library.flush();
    ASSERT_TRUE(library.uuid(id)) << "the next write gives the record its identity";
    Library fresh(manual.clock());
    EXPECT_EQ(fresh.uuid(id), library.uuid(id));
    EXPECT_EQ(fresh.item(id)->title, QStringLiteral("Черновик"));
    expectDiskMatches(library);
}

TEST_F(LibraryTest, QuittingFinishesTheWritesUnderWayAndTheDeferredOne) {
    Library library(manual.clock());
    const int id = library.addText(QStringLiteral("Заметка"));
    library.flush();
    library.rename(id, QStringLiteral("Перед выходом"));
    library.updateTurn(id, library.turns(id).front().id, QStringLiteral("Последняя правка"));
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    // Read straight from the file: a fresh library would wait for the writes itself.
    const LibraryStore::Read read = LibraryStore::load();
    const auto* loaded = std::get_if<LibraryStore::Loaded>(&read);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->items.size(), 1);
    EXPECT_EQ(loaded->items.front().title, QStringLiteral("Перед выходом"));
    ASSERT_EQ(loaded->items.front().turns.size(), 1);
    EXPECT_EQ(loaded->items.front().turns.front().text, QStringLiteral("Последняя правка"));
}

// Each part of a record's stored form changed alone, on a record beside others that stay as they
// were: every write after it holds what memory holds, byte for byte, as a write encoding every
// record anew would make it.
TEST_F(LibraryTest, EachPartOfARecordChangedAloneIsWrittenAgain) {
    LibraryHooks::shared().attachMarks = [](const QList<int>&, int) {};
    Library library(manual.clock());
    const int kept = library.addText(QStringLiteral("Соседняя запись"));
    const ProcessingIdentity identity = ProcessingIdentity::importJob(QStringLiteral("E"));
    const int id = sorvel::test::runTask(library.beginProcessing(identity, QStringLiteral("Встреча"),
                                                                 manual.now(), 90, QStringLiteral("/e/a.m4a"),
                                                                 QStringLiteral("linux"), {3, 7}, {}));
    const QUuid attempt = *library.processingState(id)->attemptID;
    const auto phase = [&](ProcessingPhase to, double progress) {
        RecordProcessingState state = *library.processingState(id);
        state.phase = to;
        state.progress = progress;
        sorvel::test::runTask(library.updateProcessing(state, id, attempt));
    };
    const QList<Turn> lines = {
        {freshID(), Voice::me(), Voice::me().name, std::nullopt, QStringLiteral("Начнём"), QStringLiteral("00:00")},
        {freshID(), Voice{100, QStringLiteral("Собеседник 1"), Voice::shade(0.72)}, QStringLiteral("Собеседник 1"),
         std::nullopt, QStringLiteral("Давайте"), QStringLiteral("00:07")}};
    const QList<Library::DroppedSegment> dropped = {
        {1, 2, QStringLiteral("Продолжение следует..."), Library::DroppedSegment::Reason::knownFiller()}};
    const Person anna = LibraryHooks::shared().people.add(QStringLiteral("Анна"));
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"progress", [&] { phase(ProcessingPhase::transcribing, 0.4); }},
        {"phase", [&] { phase(ProcessingPhase::finalizing, 1); }},
        {"lines and dropped segments",
         [&] { sorvel::test::runTask(library.completeProcessing(id, attempt, lines, dropped)); }},
        {"marks handed over", [&] { sorvel::test::runTask(library.commitPendingAttachments(id)); }},
        {"title", [&] { library.rename(id, QStringLiteral("Планёрка")); }},
        {"one line's text", [&] { library.updateTurn(id, lines[1].id, QStringLiteral("Давайте начнём")); }},
        {"speaker", [&] { library.setSpeaker(anna.id, lines[1].voice.id, id); }},
        {"summary",
         [&] {
             library.storeSummary({QStringLiteral("Итог"), {}, {}, {}, {}, {}, {}}, id);
         }},
        {"summary text", [&] { library.editSummary(QStringLiteral("Итог встречи"), id); }},
        {"audio", [&] { sorvel::test::runTask(library.dropAudio(id)); }},
        {"processing again",
         [&] {
             sorvel::test::runTask(
                 library.beginReprocessing(id, ProcessingIdentity::retranscription(QStringLiteral("R"))));
         }},
        {"a new record's identity", [&] { library.addText(QStringLiteral("Новая заметка")); }},
    };
    for (const auto& [name, edit] : edits) {
        library.flush();
        edit();
        library.flush();
        ASSERT_FALSE(library.storeFailure()) << name;
        EXPECT_TRUE(libraryBytes() == LibraryStore::encode(library.storedForm())) << "after the " << name;
    }
    EXPECT_EQ(library.item(kept)->title, QStringLiteral("Соседняя запись"));
    expectDiskMatches(library);
}

// The start's encoding ahead waits behind another library's save; a save this library asks for
// meanwhile still runs, though the encoding stores nothing.
TEST_F(LibraryTest, ASaveAskedForWhileTheEncodingAheadWaitsStillRuns) {
    writeLibrary("{\"items\": [" + test::savedRecordJson(1000, QStringLiteral("2025-01-01T09:00:00Z")) + "]}");
    // No people to take names into: the start asks for no save of its own, which would stand for
    // the rename.
    LibraryHooks::shared().people = {};
    Library library(manual.clock());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    QObject other;
    LibraryWriter::shared().request(
        &other, [released]() -> LibraryWriter::Work { return [released] { released.wait(); }; },
        [](std::exception_ptr) {});
    // The start-up passes, which ask for the encoding ahead, end by raising the lines' revision.
    const int read = library.transcriptRevision();
    ASSERT_TRUE(test::waitUntil([&] { return library.transcriptRevision() != read; }));
    ASSERT_TRUE(library.rename(1000, QStringLiteral("После старта")));
    release.set_value();
    library.flush();
    EXPECT_EQ(titleOnDisk(1000), QStringLiteral("После старта"));
    expectDiskMatches(library);
}

} // namespace
} // namespace sorvel::proto
