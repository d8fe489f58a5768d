#include "DiagnosticsFiles.h"
#include "SorvelDiagnostics/DiagnosticsCleaner.h"
#include "SorvelDiagnostics/DiagnosticsLogLocation.h"
#include "SorvelDiagnostics/DiagnosticsLogger.h"
#include "SorvelDiagnostics/DiagnosticsStorageCoordinator.h"
#include "SorvelDiagnostics/DiagnosticsUploadConsent.h"
#include "SorvelDiagnostics/DiagnosticsUploadFilter.h"
#include "SorvelDiagnostics/DiagnosticsUploadQueue.h"
#include "SorvelStorage/SorvelError.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using namespace sorvel::diagnostics;
using sorvel::test::readFile;
using sorvel::test::writeFile;

DiagnosticsPendingEvent pending(int n, const QString& level = "error", const QString& message = "Failed.") {
    return {QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0).addSecs(n), Qt::UTC),
            level,
            QStringLiteral("area.op%1.failed").arg(n),
            message,
            {{"n", QString::number(n)}}};
}

QList<DiagnosticsPendingEvent> pendingRange(int from, int count) {
    QList<DiagnosticsPendingEvent> events;
    for (int i = from; i < from + count; ++i)
        events.append(pending(i));
    return events;
}

class DiagnosticsQueueTest : public sorvel::test::HomeTest {
protected:
    QString path() const { return home.stateHome() + "/SorvelProto/Logs/proto.upload.json"; }
    DiagnosticsUploadQueue queue{path(), 500};
};

TEST_F(DiagnosticsQueueTest, SurvivesARestartInTheFileFormat) {
    DiagnosticsPendingEvent event = pending(1);
    event.timestamp = event.timestamp.addMSecs(345); // 12.345 s past a minute reads back as whole seconds
    event.metadata.insert("path", "/api/x");
    queue.enqueueBatch({event});

    const QByteArray bytes = readFile(path());
    EXPECT_EQ(
        bytes,
        QByteArray(R"([{"timestamp":"2026-12-14T10:00:01Z","level":"error","category":"area.op1.failed",)"
                   R"("message":"Failed.","metadata":{"n":"1","path":"\/api\/x"}}])"));
    // Another object over the same file, as after a restart.
    const DiagnosticsUploadQueue reopened(path(), 500);
    const auto stored = reopened.peek(10);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].timestamp, pending(1).timestamp);
    EXPECT_EQ(stored[0].metadata.value("path"), "/api/x");
}

TEST_F(DiagnosticsQueueTest, DropsTheOldestPastTheBound) {
    queue.enqueueBatch(pendingRange(0, 500));
    queue.enqueueBatch(pendingRange(500, 3));
    const auto stored = queue.peek(1000);
    ASSERT_EQ(stored.size(), 500);
    EXPECT_EQ(stored.first(), pending(3));
    EXPECT_EQ(stored.mid(497), pendingRange(500, 3));

    const DiagnosticsUploadQueue tiny(home.path() + "/tiny.json", 0);
    EXPECT_EQ(tiny.capacity(), 1);
    tiny.enqueueBatch(pendingRange(0, 3));
    EXPECT_EQ(tiny.peek(5), QList<DiagnosticsPendingEvent>{pending(2)});
}

TEST_F(DiagnosticsQueueTest, EmptyAppendTouchesNothing) {
    queue.enqueueBatch({});
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_EQ(queue.count(), 0);
    const auto batch = queue.validatedBatch(200);
    EXPECT_TRUE(batch.events.isEmpty());
    EXPECT_EQ(batch.droppedUnsafeCount, 0);
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(DiagnosticsQueueTest, BatchTakesTheOldestWithoutRewritingCleanEvents) {
    queue.enqueueBatch(pendingRange(0, 450));
    const QByteArray before = readFile(path());
    const QUuid revision = DiagnosticsStorageCoordinator::revision(path());
    const auto batch = queue.validatedBatch(200);
    EXPECT_EQ(batch.events, pendingRange(0, 200));
    EXPECT_EQ(batch.revision, revision);
    EXPECT_EQ(readFile(path()), before);
    EXPECT_TRUE(queue.validatedBatch(-5).events.isEmpty());
}

TEST_F(DiagnosticsQueueTest, BatchDropsUnsafeEventsForGood) {
    DiagnosticsPendingEvent withBody = pending(3);
    withBody.metadata.insert("response_body", "{\"detail\":\"x\"}");
    withBody.metadata.insert("Response_Body", "kept");
    queue.enqueueBatch(
        {pending(0), pending(1, "fatal"), pending(2, "error", "open /home/u/a.m4a"), withBody});
    const auto batch = queue.validatedBatch(10);
    EXPECT_EQ(batch.droppedUnsafeCount, 2);
    ASSERT_EQ(batch.events.size(), 2);
    EXPECT_FALSE(batch.events[1].metadata.contains("response_body"));
    EXPECT_EQ(batch.events[1].metadata.value("Response_Body"), "kept");
    // The rewrite advanced the revision before the batch read it, so the batch is current.
    EXPECT_EQ(batch.revision, DiagnosticsStorageCoordinator::revision(path()));
    EXPECT_EQ(queue.peek(10), batch.events);
    EXPECT_FALSE(readFile(path()).contains("home"));
    EXPECT_TRUE(queue.acknowledge(batch));
    EXPECT_EQ(queue.count(), 0);
}

TEST_F(DiagnosticsQueueTest, AcknowledgementRemovesOnlyAnUnchangedBatch) {
    queue.enqueueBatch(pendingRange(0, 5));
    const auto batch = queue.validatedBatch(3);
    EXPECT_TRUE(queue.acknowledge(batch));
    EXPECT_EQ(queue.peek(10), pendingRange(3, 2));
    EXPECT_FALSE(queue.acknowledge(batch)); // twice: stale
    EXPECT_EQ(queue.count(), 2);

    const auto second = queue.validatedBatch(2);
    queue.enqueueBatch({pending(9)});
    EXPECT_FALSE(queue.acknowledge(second));
    EXPECT_EQ(queue.count(), 3);

    EXPECT_FALSE(
        queue.acknowledge(DiagnosticsQueueBatch{{}, DiagnosticsStorageCoordinator::revision(path()), 0}));

    // A revision that matches but events that do not (another writer behind the module's back).
    auto forged = queue.validatedBatch(1);
    forged.events[0].message = "Other.";
    EXPECT_FALSE(queue.acknowledge(forged));
    EXPECT_EQ(queue.count(), 3);
}

TEST_F(DiagnosticsQueueTest, BatchesTakenBeforeARestartAreStale) {
    queue.enqueueBatch(pendingRange(0, 2));
    auto batch = queue.validatedBatch(2);
    // A new process starts with fresh revisions.
    batch.revision = QUuid::createUuid();
    EXPECT_FALSE(queue.acknowledge(batch));
    EXPECT_EQ(queue.count(), 2);
}

TEST_F(DiagnosticsQueueTest, DamagedFileBlocksAndIsNeverEmptiedSilently) {
    const QByteArray damaged[] = {
        "{\"not\":\"an array\"}",
        "[{\"timestamp\":\"2026-12-14T10:00:00.5Z\",\"level\":\"error\",\"category\":\"a\",\"message\":\"m\","
        "\"metadata\":{}}]",
        "[{\"timestamp\":\"2026-12-14T10:00:00Z\",\"level\":\"error\",\"category\":\"a\",\"message\":\"m\"}]",
        "[{\"timestamp\":\"2026-12-14T10:00:00Z\",\"level\":\"error\",\"category\":\"a\",\"message\":\"m\","
        "\"metadata\":{\"n\":1}}]",
        "[\xff]",
        "[",
        "[" + QByteArray(100000, '[') + QByteArray(100000, ']') + "]",
    };
    QDir().mkpath(QFileInfo(path()).path());
    for (const QByteArray& bytes : damaged) {
        writeFile(path(), bytes);
        EXPECT_EQ(queue.count(), 0) << bytes.toStdString();
        EXPECT_TRUE(queue.peek(5).isEmpty());
        EXPECT_THROW(queue.enqueueBatch({pending(1)}), sorvel::SorvelError) << bytes.toStdString();
        EXPECT_THROW(queue.validatedBatch(5), sorvel::SorvelError);
        queue.enqueue(pending(1));
        queue.removeFirst(1);
        EXPECT_EQ(readFile(path()), bytes) << "a damaged file was rewritten";
    }
    queue.removeAll();
    EXPECT_EQ(readFile(path()), "[]");
    queue.enqueueBatch({pending(1)});
    EXPECT_EQ(queue.count(), 1);
}

// Fault mended: a kill during a write left its temporary beside the queue for good.
TEST_F(DiagnosticsQueueTest, OpeningTheQueueSweepsTheTemporariesOfGoneWriters) {
    queue.enqueueBatch({pending(1)});
    const QString folder = QFileInfo(path()).path();
    const QString leftover = folder + "/.proto.upload.json.tmp-2147483000-k1ll";
    writeFile(leftover, "[]");
    const DiagnosticsUploadQueue reopened(path(), 500);
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_EQ(reopened.count(), 1);
}

TEST_F(DiagnosticsQueueTest, ZeroByteFileIsAnEmptyQueue) {
    QDir().mkpath(QFileInfo(path()).path());
    writeFile(path(), "");
    EXPECT_EQ(queue.count(), 0);
    queue.enqueueBatch({pending(1)});
    EXPECT_EQ(queue.count(), 1);
    queue.removeFirst(5);
    EXPECT_EQ(readFile(path()), "[]");
}

TEST_F(DiagnosticsQueueTest, CleanerEmptiesLogArchivesAndQueue) {
    const QString log = home.stateHome() + "/SorvelProto/Logs/proto.jsonl";
    const auto shared = std::make_shared<DiagnosticsUploadQueue>(path(), 500);
    const DiagnosticsLogger logger(log, 200, 5);
    for (int i = 0; i < 30; ++i)
        logger.info("a.b", QStringLiteral("event %1").arg(i));
    ASSERT_TRUE(QFileInfo::exists(DiagnosticsLogLocation::archiveURL(log, 4)));
    shared->enqueueBatch(pendingRange(0, 3));
    const auto batch = shared->validatedBatch(3);
    sorvel::test::writeFile(home.stateHome() + "/SorvelProto/Logs/actions.log", "kept\n");

    DiagnosticsCleaner(log, 5, shared).clear();
    EXPECT_TRUE(QFileInfo::exists(log));
    EXPECT_EQ(QFileInfo(log).size(), 0);
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(QFileInfo::exists(DiagnosticsLogLocation::archiveURL(log, i)));
    EXPECT_EQ(shared->count(), 0);
    EXPECT_FALSE(shared->acknowledge(batch));
    EXPECT_EQ(readFile(home.stateHome() + "/SorvelProto/Logs/actions.log"), "kept\n");
}

TEST_F(DiagnosticsQueueTest, CleanerOnAMissingFolderAndWithOneRetainedFile) {
    const QString log = home.path() + "/fresh/Logs/proto.jsonl";
    DiagnosticsCleaner(log, 5, std::make_shared<DiagnosticsUploadQueue>(home.path() + "/fresh/Logs/q.json"))
        .clear();
    EXPECT_TRUE(QFileInfo(log).isFile());

    writeFile(DiagnosticsLogLocation::archiveURL(log, 1), "old\n");
    DiagnosticsCleaner(log, 1, std::make_shared<DiagnosticsUploadQueue>(home.path() + "/fresh/Logs/q.json"))
        .clear();
    EXPECT_TRUE(QFileInfo::exists(DiagnosticsLogLocation::archiveURL(log, 1)));
}

TEST_F(DiagnosticsQueueTest, ConsentAndFilter) {
    DiagnosticsUploadConsent consent;
    EXPECT_TRUE(consent.isEnabled());
    consent.setEnabled(false);
    EXPECT_FALSE(DiagnosticsUploadConsent().isEnabled());
    consent.setEnabled(true);
    EXPECT_TRUE(consent.isEnabled());

    using L = DiagnosticsLogLevel;
    EXPECT_TRUE(DiagnosticsUploadFilter::shouldUpload(L::warning, "auth.missing_access_token.detected"));
    EXPECT_TRUE(DiagnosticsUploadFilter::shouldUpload(L::error, "api.request.failed"));
    EXPECT_FALSE(DiagnosticsUploadFilter::shouldUpload(L::info, "api.request.failed"));
    EXPECT_FALSE(DiagnosticsUploadFilter::shouldUpload(L::debug, "api.request.failed"));
    EXPECT_FALSE(DiagnosticsUploadFilter::shouldUpload(L::error, "diagnostics.upload.clear.failed"));
    EXPECT_FALSE(DiagnosticsUploadFilter::shouldUpload(L::error, "diagnostics.uploadXYZ"));
    EXPECT_TRUE(DiagnosticsUploadFilter::shouldUpload(L::error, "diagnostics.uploa"));
    const auto reduced =
        DiagnosticsUploadFilter::uploadable({{"response_body", "x"}, {"RESPONSE_BODY", "y"}});
    EXPECT_EQ(reduced, (DiagnosticsMetadata{{"RESPONSE_BODY", "y"}}));
}

} // namespace
