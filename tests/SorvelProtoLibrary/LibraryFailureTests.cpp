// A write that fails leaves memory as the file has it, for every operation that undoes itself,
// and keeps an edit in memory for the next write where the edit is meant to stay.

#include "LibraryFixture.h"
#include "SorvelProto/Library/ProcessingAttemptError.h"
#include "SorvelProto/Library/LibraryStore.h"
#include "support/EventLoop.h"
#include "support/PrivateMounts.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include <QDir>
#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

using test::LibraryTest;
using test::WriteFailure;

class LibraryWriteFailureTest : public LibraryTest {
protected:
    // A record begun for a session, moved to the given phase and written.
    int begun(Library& library, const QString& session, ProcessingPhase phase) {
        const int id = sorvel::test::runTask(library.beginProcessing(
            ProcessingIdentity::recording(session), session, manual.now(), 30,
            QStringLiteral("/a/") + session, QStringLiteral("mac"), {5}, {{5, QStringLiteral("s.png")}}));
        RecordProcessingState state = *library.processingState(id);
        const QUuid attempt = *state.attemptID;
        for (const auto next :
             {ProcessingPhase::transcribing, ProcessingPhase::finalizing, ProcessingPhase::failed}) {
            if (state.phase == phase) break;
            state.phase = next;
            if (next == ProcessingPhase::failed) {
                sorvel::test::runTask(library.failProcessing(ProcessingFailure::cancelled, id, attempt));
                break;
            }
            sorvel::test::runTask(library.updateProcessing(state, id, attempt));
        }
        return id;
    }

    static Turn line(const QString& text) {
        return {freshID(), Voice::me(), Voice::me().name, std::nullopt, text, QStringLiteral("00:00")};
    }

    // The operation fails to write, throws, and leaves memory exactly as it was and as the file is.
    template <typename Operation>
    void expectUndoneInMemory(Library& library, const char* what, Operation operation) {
        SCOPED_TRACE(what);
        const LibraryStore::Saved before = library.storedForm();
        const QList<Item> records = library.recorded();
        const int revision = library.transcriptRevision();
        {
            WriteFailure full;
            EXPECT_ANY_THROW(operation());
        }
        EXPECT_TRUE(library.storedForm() == before);
        EXPECT_EQ(library.recorded(), records);
        EXPECT_EQ(library.transcriptRevision(), revision);
        EXPECT_TRUE(library.storeFailure()->startsWith(QStringLiteral("Библиотека не сохранилась: ")));
        expectDiskMatches(library);
    }
};

TEST_F(LibraryWriteFailureTest, ProcessingStepsUndoThemselves) {
    Library library(manual.clock());
    const int pending = begun(library, QStringLiteral("P"), ProcessingPhase::pending);
    const int finalizing = begun(library, QStringLiteral("F"), ProcessingPhase::finalizing);
    const int failed = begun(library, QStringLiteral("X"), ProcessingPhase::failed);
    const QUuid pendingAttempt = *library.processingState(pending)->attemptID;
    const QUuid finalAttempt = *library.processingState(finalizing)->attemptID;

    expectUndoneInMemory(library, "a new record", [&] {
        sorvel::test::runTask(library.beginProcessing(ProcessingIdentity::importJob(QStringLiteral("J")),
                                                      QStringLiteral("Новая"), manual.now(), 10,
                                                      QStringLiteral("/j"), QStringLiteral("mac"), {1}, {}));
    });
    EXPECT_EQ(library.itemID(ProcessingIdentity::importJob(QStringLiteral("J"))), std::nullopt);
    expectUndoneInMemory(library, "a failed record begun again", [&] {
        sorvel::test::runTask(library.beginProcessing(ProcessingIdentity::recording(QStringLiteral("X")), {},
                                                      {}, 0, QStringLiteral("/new"), {}, {7, 3},
                                                      {{9, QStringLiteral("n.png")}}));
    });
    expectUndoneInMemory(library, "progress", [&] {
        RecordProcessingState state = *library.processingState(pending);
        state.phase = ProcessingPhase::transcribing;
        state.progress = 0.3;
        sorvel::test::runTask(library.updateProcessing(state, pending, pendingAttempt));
    });
    expectUndoneInMemory(library, "a failure with dropped segments", [&] {
        sorvel::test::runTask(
            library.failProcessing(ProcessingFailure::stalledProgress, pending, pendingAttempt,
                                   QList<Library::DroppedSegment>{{0, 1, QStringLiteral("э"), {}}}));
    });
    expectUndoneInMemory(library, "a completion", [&] {
        sorvel::test::runTask(
            library.completeProcessing(finalizing, finalAttempt, {line(QStringLiteral("Итог"))}, {}));
    });
    expectUndoneInMemory(library, "a retranscription's begin", [&] {
        sorvel::test::runTask(
            library.beginReprocessing(failed, ProcessingIdentity::retranscription(*library.uuid(failed))));
    });

    LibraryHooks::shared().attachMarks = [](const QList<int>&, int) {};
    LibraryHooks::shared().attachShots = [](const std::map<int, QString>&, int) {};
    expectUndoneInMemory(library, "handing over marks and screenshots",
                         [&] { sorvel::test::runTask(library.commitPendingAttachments(pending)); });
    EXPECT_EQ(library.pendingMarks(pending), (QList<int>{5}));

    // Without the failure the same steps go through, and a fresh library agrees.
    sorvel::test::runTask(
        library.completeProcessing(finalizing, finalAttempt, {line(QStringLiteral("Итог"))}, {}));
    sorvel::test::runTask(library.commitPendingAttachments(pending));
    EXPECT_TRUE(library.pendingMarks(pending).isEmpty());
    Library fresh(manual.clock());
    EXPECT_EQ(fresh.turns(finalizing).size(), 1);
    expectDiskMatches(fresh);
}

TEST_F(LibraryWriteFailureTest, AttachmentsWaitUntilTheirStoresExist) {
    Library library(manual.clock());
    const int id = begun(library, QStringLiteral("W"), ProcessingPhase::pending);
    sorvel::test::runTask(library.commitPendingAttachments(id));
    EXPECT_EQ(library.pendingMarks(id), (QList<int>{5}));
    EXPECT_EQ(library.pendingShots(id).size(), 1u);
    LibraryHooks::shared().attachMarks = [](const QList<int>&, int) {
        throw ForeignError::fromErrno(ENOSPC, QStringLiteral("marks"));
    };
    LibraryHooks::shared().attachShots = [](const std::map<int, QString>&, int) {};
    EXPECT_THROW(sorvel::test::runTask(library.commitPendingAttachments(id)), ForeignError);
    EXPECT_EQ(library.pendingMarks(id), (QList<int>{5})) << "a store that fails leaves everything pending";
}

TEST_F(LibraryWriteFailureTest, AFailedWriteMintsNothingAndEditsWaitForTheNext) {
    Library library(manual.clock());
    int id = 0;
    {
        WriteFailure full;
        id = library.addText(QStringLiteral("Заметка"));
        library.flush();
    }
    EXPECT_TRUE(library.storeFailure().has_value());
    EXPECT_FALSE(library.uuid(id)) << "an identity minted by a failed write is not kept";
    EXPECT_FALSE(library.madeOn(id));
    {
        WriteFailure full;
        library.rename(id, QStringLiteral("Новое имя"));
        library.flush();
    }
    EXPECT_EQ(library.item(id)->title, QStringLiteral("Новое имя")) << "an edit stays in memory";
    const int other = library.addText(QStringLiteral("Вторая"));
    library.flush();
    EXPECT_FALSE(library.storeFailure().has_value()) << "a good write clears the failure";
    Library fresh(manual.clock());
    EXPECT_EQ(fresh.item(id)->title, QStringLiteral("Новое имя"));
    EXPECT_EQ(fresh.madeOn(id), QStringLiteral("linux"));
    EXPECT_EQ(fresh.uuid(other), library.uuid(other));
    expectDiskMatches(library);
}

} // namespace
} // namespace sorvel::proto

namespace sorvel::proto {
namespace {

// Fault mended: after a full disk the library file and its previous copy were one file (the copy
// demoted before the new list was sure to fit), and every failed save left a staging name of the
// previous copy beside them (a rename between two names of one file does nothing): six until the
// next start. The copy is demoted only once the new list is whole on disk, nothing is left beside
// them, and the edits made on the full disk are written as soon as there is room.
TEST_F(LibraryWriteFailureTest, AFullDiskLeavesThePreviousCopyItsOwnAndWritesOnceThereIsRoom) {
    sorvel::test::runInPrivateMounts();
}

TEST_F(LibraryWriteFailureTest, DISABLED_Mounted_AFullDiskLeavesThePreviousCopyItsOwnAndWritesOnceThereIsRoom) {
    const sorvel::test::TmpfsMount disk(folder(), 4 * 1024 * 1024);
    Library library(manual.clock());
    for (int n = 0; n < 20; ++n) library.addText(QString(20000, QLatin1Char('x')), QStringLiteral("Запись %1").arg(n));
    library.flush();
    library.addText(QStringLiteral("последняя до заполнения"));
    library.flush();
    const QByteArray previousBefore = sorvel::test::readFile(LibraryStore::previousCopyPath());
    const QByteArray listBefore = libraryBytes();
    ASSERT_NE(previousBefore, listBefore);

    const QString filler = folder() + QStringLiteral("/filler");
    sorvel::test::fillUntilFree(filler, 0);
    for (int n = 0; n < 6; ++n) {
        library.addText(QStringLiteral("на полном диске %1").arg(n));
        library.flush();
    }
    EXPECT_TRUE(library.storeFailureText().contains(QStringLiteral("No space left on device")))
        << library.storeFailureText().toStdString();
    EXPECT_EQ(libraryBytes(), listBefore);
    EXPECT_EQ(sorvel::test::readFile(LibraryStore::previousCopyPath()), previousBefore)
        << "the previous copy stays its own, never one file with the list";
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("filler"), QStringLiteral("proto-library.json"),
                           QStringLiteral("proto-library.previous.json")}))
        << "nothing left beside them";

    // Room again: the edits are written without another one, and the list before them is the copy.
    ASSERT_TRUE(QFile::remove(filler));
    EXPECT_TRUE(sorvel::test::waitUntil([&] { return library.storeFailureText().isEmpty(); }, std::chrono::seconds(10)));
    library.flush();
    EXPECT_EQ(sorvel::test::readFile(LibraryStore::previousCopyPath()), listBefore);
    for (int n = 0; n < 6; ++n)
        EXPECT_TRUE(libraryBytes().contains(QStringLiteral("на полном диске %1").arg(n).toUtf8())) << n;
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("proto-library.json"), QStringLiteral("proto-library.previous.json")}));
}

} // namespace
} // namespace sorvel::proto
