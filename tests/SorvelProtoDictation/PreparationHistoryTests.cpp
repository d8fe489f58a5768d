// The meeting model's preparation history: counting the journal's lines, reading its tail, and
// reporting once per version.

#include "SorvelProto/Transcription/ModelPreparationHistory.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QFileInfo>

namespace sorvel::test {
namespace {

namespace H = proto::ModelPreparationHistory;

// The elapsed value is passed as text and not as a number, so that a test can also write one that
// cannot be read, such as "x".
QString stall(const char* stage, const char* elapsed) {
    return QStringLiteral("12:00:00 · worker.request.stall request=A stage=") + QLatin1String(stage) +
           QStringLiteral(" elapsed=") + QLatin1String(elapsed) + QStringLiteral(" cold=1");
}
QString preflight(const char* outcome) {
    return QStringLiteral("12:00:01 · batch.preflight outcome=") + QLatin1String(outcome);
}

TEST(PreparationHistoryTest, LinesCountByTheirOutcomeAndPendingStall) {
    // The lines are joined with no newline after the last one, so the count has to take in a last
    // line that is not terminated.
    const auto counted = [](const QStringList& lines) { return H::count(lines.join(QLatin1Char('\n'))); };
    // A stall adds nothing by itself. It stays pending until a preflight outcome settles it: here
    // the interruption is put down to the preparation stage, and the stall's 605 becomes the
    // longest one.
    auto c = counted({stall("preparation", "605"), preflight("interrupted")});
    EXPECT_EQ(c.stallsLoad, 1);
    EXPECT_EQ(c.longestStall, 605);
    c = counted({stall("provisioning", "x"), preflight("interrupted")});
    EXPECT_EQ(c.stallsDownload, 1);
    EXPECT_EQ(c.longestStall, 0) << "an unreadable elapsed still counts the stall";
    // Another event between the two lines drops the pending stall. The interruption then goes to
    // the fifth counter, and the 9 never reaches the longest stall, which stays 0.
    c = counted({stall("preparation", "9"), QStringLiteral("12:00 · batch.verify outcome=ok"), preflight("interrupted")});
    EXPECT_EQ(c, (H::Counts{0, 0, 0, 0, 1, 0}));
    // An application start drops the stall in the same way, since a stall from an earlier run
    // cannot explain an interruption in this one.
    c = counted({stall("preparation", "9"), QStringLiteral("12:00 · состояние · запуск приложения"), preflight("interrupted")});
    EXPECT_EQ(c, (H::Counts{0, 0, 0, 0, 1, 0}));
    // Decoding is neither of the two stages that have a stall counter, so the interruption counts
    // as if no stall had come before it.
    c = counted({stall("decoding", "9"), preflight("interrupted")});
    EXPECT_EQ(c, (H::Counts{0, 0, 0, 0, 1, 0}));
    c = counted({stall("preparation", "30"), preflight(""), preflight("interrupted")});
    EXPECT_EQ(c.stallsLoad, 1) << "an empty outcome leaves the stall pending";
    // A ready outcome uses the stall up. It counts as ready, and the later interruption finds
    // nothing pending.
    c = counted({stall("preparation", "30"), preflight("ready"), preflight("interrupted")});
    EXPECT_EQ(c, (H::Counts{1, 0, 0, 0, 1, 0}));
    // Seven outcomes make three counts. The protocol outcome goes to the fifth counter, as the
    // tail test also shows; two of the other six share the fourth, and the remaining four are left
    // out.
    c = counted({preflight("cancelled"), preflight("worker_cancelled"), preflight("not_ready"), preflight("busy_other"),
                 preflight("worker_modelUnavailable"), preflight("worker_runtimeUnavailable"), preflight("protocol")});
    EXPECT_EQ(c, (H::Counts{0, 0, 0, 2, 1, 0}));
}

TEST(PreparationHistoryTest, TheTailDropsItsCutFirstLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("actions.log"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((preflight("ready") + QLatin1Char('\n') + preflight("protocol") + QLatin1Char('\n')).toUtf8());
    file.close();
    // The size comes from the disk because the middle dot takes two bytes in UTF-8, so the
    // string's length would be too small.
    const qint64 size = QFileInfo(path).size();
    EXPECT_EQ(H::count(*H::readTail(path, size)), (H::Counts{1, 0, 0, 0, 1, 0}));
    // With a limit of size - 5 the reading starts five bytes into the ready line. That remainder
    // is dropped whole, and only the protocol line is counted.
    EXPECT_EQ(H::count(*H::readTail(path, size, size - 5)), (H::Counts{0, 0, 0, 0, 1, 0}));
    // A missing file gives no value at all, which keeps it apart from a journal that is there but
    // empty.
    EXPECT_EQ(H::readTail(dir.filePath(QStringLiteral("none")), 10), std::nullopt);
}

TEST(PreparationHistoryTest, EachVersionIsReportedOnceAndMarkedFirst) {
    TestHome home;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("actions.log"));
    QStringList marked;
    const H::Marks marks{[&](const QString& key) { return marked.contains(key); },
                         [&](const QString& key) { marked.append(key); }};
    int reports = 0;
    std::optional<H::Counts> last;
    const auto report = [&](std::optional<H::Counts> counts, const QString& version) {
        ++reports;
        last = counts;
        EXPECT_EQ(version, QStringLiteral("2.0"));
    };
    // The key is marked although there is no journal to read, so the version is used up without a
    // report.
    H::reportOnce(QStringLiteral("2.0"), path, marks, report);
    EXPECT_EQ(marked, QStringList{QStringLiteral("sorvel.proto.preparationHistory.reported.2.0")}) << "missing journal";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((preflight("ready") + QLatin1Char('\n')).toUtf8());
    file.close();
    H::reportOnce(QStringLiteral("2.0"), path, marks, report);
    // A report may arrive through the event loop, so its absence proves something only after the
    // loop has had time to run.
    spin(std::chrono::milliseconds(200));
    EXPECT_EQ(reports, 0) << "the version was already marked";
    // A version not yet marked reads the same journal and reports it. It gets a callback of its
    // own because the shared one insists on 2.0.
    H::reportOnce(QStringLiteral("2.1"), path, marks, [&](std::optional<H::Counts> counts, const QString&) {
        ++reports;
        last = counts;
    });
    ASSERT_TRUE(waitUntil([&] { return reports == 1; }));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->ready, 1);
}

} // namespace
} // namespace sorvel::test
