/*
 * Checks the log writer on real files: one JSON line per event, appended to a live file that is
 * moved to numbered archives when the next line would pass the size limit. The fixture writes
 * lines of an exact byte length, so the rotation tests can work out beforehand which write
 * rotates. Other tests cover a torn last line, folders and links that block the file, the start-up
 * check and the names of the files. The last one checks the revision kept for each log file, which
 * must be the same for two spellings of one path.
 */
#include "DiagnosticsFiles.h"
#include "SorvelDiagnostics/DiagnosticsBootstrap.h"
#include "SorvelDiagnostics/DiagnosticsLogLocation.h"
#include "SorvelDiagnostics/DiagnosticsLogger.h"
#include "SorvelDiagnostics/DiagnosticsLoggerError.h"
#include "SorvelDiagnostics/DiagnosticsPrivacyError.h"
#include "SorvelDiagnostics/DiagnosticsStorageCoordinator.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace sorvel::diagnostics;
using sorvel::test::fileLines;
using sorvel::test::readFile;

// The files live in a home folder made for the test, so rotation and removal touch nothing else.
class DiagnosticsLoggerTest : public sorvel::test::HomeTest {
protected:
    QString logs() const { return home.stateHome() + "/SorvelProto/Logs"; }
    QString file() const { return logs() + "/proto.jsonl"; }
    // Index 1 is the newest archive, and higher numbers are older.
    QString archive(int i) const { return DiagnosticsLogLocation::archiveURL(file(), i); }
    // Writes an event whose line is exactly lineBytes long, line feed included.
    void write(const DiagnosticsLogger& logger, const QString& marker, int lineBytes) {
        // Measures the line with the marker alone. The time has a fixed width and each added "x"
        // is one byte, so the difference is the padding needed.
        const QByteArray empty = DiagnosticsLogger::encodedLine(
            DiagnosticsEvent(DiagnosticsLogLevel::info, "t", marker, {{"n", "0"}}));
        const DiagnosticsEvent event(DiagnosticsLogLevel::info, "t",
                                     marker + QString(lineBytes - empty.size(), QLatin1Char('x')),
                                     {{"n", "0"}});
        // A length below that of the unpadded line can't be met and fails here. The failure leaves
        // only this helper, so the event isn't written but the calling test goes on.
        ASSERT_EQ(DiagnosticsLogger::encodedLine(event).size(), lineBytes);
        // Skips the level methods and appends an event already built, so the bytes measured are
        // the bytes written.
        logger.appendLocked(event);
    }
    static QString messageOf(const QByteArray& line) {
        return QString::fromStdString(sorvel::test::parsedEventLine(line)["message"].get<std::string>());
    }
};

TEST_F(DiagnosticsLoggerTest, FirstEventCreatesFolderAndFileWithOneCompleteLine) {
    const DiagnosticsLogger logger(file(), 10'485'760, 5);
    logger.info("api.request.succeeded", "Line\nbreak at /api/meetings", {{"path", "/api/meetings"}});
    const QByteArray bytes = readFile(file());
    // The message has a line break of its own; it must be escaped, or one event would read as two
    // lines.
    EXPECT_EQ(bytes.count('\n'), 1);
    EXPECT_FALSE(bytes.contains('\r'));
    // Looks at the raw bytes, because parsing would undo the escapes this is about.
    EXPECT_TRUE(bytes.contains(R"("message":"Line\nbreak at \/api\/meetings")"));
    const auto lines = fileLines(file());
    ASSERT_EQ(lines.size(), 1);
    const auto object = sorvel::test::parsedEventLine(lines[0]);
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$")
                    .match(QString::fromStdString(object["timestamp"].get<std::string>()))
                    .hasMatch());
    EXPECT_EQ(object["level"], "info");
    EXPECT_EQ(object["metadata"]["step"], "api.request");
    EXPECT_EQ(object["metadata"]["status"], "succeeded");
    EXPECT_EQ(object["metadata"]["flow_id"], "global");
    EXPECT_EQ(object["metadata"]["duration_ms"], "0");
}

TEST_F(DiagnosticsLoggerTest, RefusedEventTouchesNoFile) {
    const DiagnosticsLogger logger(file(), 100, 5);
    // The logger itself lets the refusal out as an exception, unlike the client, which logs a
    // replacement. The check runs before the folder is created.
    EXPECT_THROW(logger.error("a.failed", "could not open /home/u/secret.m4a"), DiagnosticsPrivacyError);
    EXPECT_FALSE(QFileInfo::exists(logs()));
}

TEST_F(DiagnosticsLoggerTest, RotationShiftsArchivesAndKeepsTheCount) {
    const DiagnosticsLogger logger(file(), 1000, 5);
    // Two lines of 600 bytes never fit, so every line after the first rotates.
    for (int i = 0; i < 12; ++i)
        write(logger, QStringLiteral("m%1-").arg(i, 2, 10, QLatin1Char('0')), 600);
    // The retained count of five includes the live file, so the highest archive is number 4.
    EXPECT_FALSE(QFileInfo::exists(archive(5)));
    const QStringList names = QDir(logs()).entryList(QDir::Files, QDir::Name);
    // Twelve writes make eleven rotations, and the five files left hold m07 to m11.
    EXPECT_EQ(names, QStringList({"proto.1.jsonl", "proto.2.jsonl", "proto.3.jsonl", "proto.4.jsonl",
                                  "proto.jsonl"}));
    // Newest in the live file, then archive 1 (newest) to 4 (oldest); the first two lines are gone.
    EXPECT_TRUE(messageOf(fileLines(file()).value(0)).startsWith("m11-"));
    // Each archive is one line older than the one before it: archive 1 holds m10 and archive 4
    // holds m07.
    for (int i = 1; i <= 4; ++i) {
        const auto lines = fileLines(archive(i));
        ASSERT_EQ(lines.size(), 1) << i;
        EXPECT_TRUE(
            messageOf(lines[0]).startsWith(QStringLiteral("m%1-").arg(11 - i, 2, 10, QLatin1Char('0'))));
    }
}

TEST_F(DiagnosticsLoggerTest, LimitBoundaries) {
    {
        const DiagnosticsLogger logger(file(), 1000, 5);
        write(logger, "a", 500);
        write(logger, "b", 500); // exactly the limit: no rotation
        EXPECT_FALSE(QFileInfo::exists(archive(1)));
        EXPECT_EQ(QFileInfo(file()).size(), 1000);
        // 1000 bytes are in the file and 400 more would make 1400, so both earlier lines move to
        // archive 1 together and this one starts a new file.
        write(logger, "c", 400); // the next one rotates
        EXPECT_EQ(fileLines(archive(1)).size(), 2);
        EXPECT_EQ(fileLines(file()).size(), 1);
    }
    // Clears the first case's archives, so that archive 1 below can only come from the second
    // logger.
    QDir(logs()).removeRecursively();
    {
        // A line longer than the limit rotates even an empty live file, then stands alone.
        const DiagnosticsLogger logger(file(), 1000, 5);
        // Creates the empty live file that the long line then has to push aside.
        logger.bootstrap();
        // 1500 bytes pass the limit even from zero. The line is still written whole, neither cut
        // nor refused.
        write(logger, "big", 1500);
        EXPECT_TRUE(QFileInfo::exists(archive(1)));
        EXPECT_EQ(QFileInfo(archive(1)).size(), 0);
        EXPECT_EQ(fileLines(file()).size(), 1);
    }
}

TEST_F(DiagnosticsLoggerTest, RetainedCountOfOneOrLessRestartsTheFile) {
    for (int retained : {1, 0, -3}) {
        // Each count starts from an empty folder, so files of the previous round can't hide or
        // fake a result.
        QDir(logs()).removeRecursively();
        const DiagnosticsLogger logger(file(), 1000, retained);
        // Zero and negative counts are raised to one: the live file itself is always kept.
        EXPECT_EQ(logger.retainedFileCount(), 1);
        for (int i = 0; i < 5; ++i)
            write(logger, QString::number(i), 600);
        EXPECT_EQ(QDir(logs()).entryList(QDir::Files), QStringList{"proto.jsonl"});
        // With no room for an archive, rotation throws the old content away, so only the last of
        // the five lines is left.
        EXPECT_EQ(fileLines(file()).size(), 1);
    }
}

TEST_F(DiagnosticsLoggerTest, LimitZeroNeverRotates) {
    // A limit of zero means no limit, not a limit every line exceeds: 4000 bytes stay in one file.
    const DiagnosticsLogger logger(file(), 0, 5);
    for (int i = 0; i < 20; ++i)
        write(logger, QString::number(i), 200);
    EXPECT_EQ(fileLines(file()).size(), 20);
    EXPECT_FALSE(QFileInfo::exists(archive(1)));
}

TEST_F(DiagnosticsLoggerTest, LineLeftOpenByACrashIsClosedNotJoined) {
    const DiagnosticsLogger logger(file(), 0, 5);
    logger.info("a.b", "first");
    // Writes past the logger to leave half a line without a line feed. It is closed before the
    // next event so that the logger finds the bytes on disk.
    QFile raw(file());
    ASSERT_TRUE(raw.open(QIODevice::Append));
    raw.write(R"({"timestamp":"2026-01-01T00:00:00Z","level":"info","categ)");
    raw.close();
    logger.info("a.c", "after");
    const auto lines = fileLines(file());
    // The torn line stays as a line of its own. Only the first and the last are parsed, since the
    // middle one isn't valid JSON; joined to it, the new event would be lost as well.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_NO_THROW(sorvel::test::parsedEventLine(lines[0]));
    EXPECT_EQ(messageOf(lines[2]), "after");
}

// The number goes before the last suffix only, so "a.b.jsonl" keeps its "a.b", and a name without
// a suffix gets the number at its end.
TEST_F(DiagnosticsLoggerTest, ArchiveNames) {
    EXPECT_EQ(DiagnosticsLogLocation::archiveURL("/l/proto.jsonl", 1), "/l/proto.1.jsonl");
    EXPECT_EQ(DiagnosticsLogLocation::archiveURL("/l/log", 2), "/l/log.2");
    EXPECT_EQ(DiagnosticsLogLocation::archiveURL("/l/a.b.jsonl", 3), "/l/a.b.3.jsonl");
    EXPECT_EQ(DiagnosticsLogLocation::defaultLogFileURL("/h"), "/h/.local/state/Sorvel/Logs/desktop.jsonl");
    EXPECT_EQ(DiagnosticsLogLocation::defaultUploadQueueURL("/h"),
              "/h/.local/state/Sorvel/Logs/desktop.upload.json");
}

TEST_F(DiagnosticsLoggerTest, BootstrapDefault) {
    const DiagnosticsLogger logger(file(), 0, 5);
    // The start-up check writes an event of its own, so success proves that the log can take a
    // line and not just that the folder exists.
    const auto result = DiagnosticsBootstrap::bootstrapDefault(logger);
    EXPECT_EQ(result, (DiagnosticsBootstrapResult{DiagnosticsBootstrapResult::Status::ready(), file()}));
    const auto lines = fileLines(file());
    ASSERT_EQ(lines.size(), 1);
    const auto object = sorvel::test::parsedEventLine(lines[0]);
    EXPECT_EQ(object["category"], "diagnostics.bootstrap");
    EXPECT_EQ(object["message"], "Diagnostics bootstrap completed.");
    EXPECT_EQ(object["metadata"]["log"], "desktop.jsonl");

    // A plain file where the folder should be blocks the start-up check.
    sorvel::test::writeFile(home.path() + "/notafolder", "x");
    // The failure comes back as a status with a reason instead of an exception, so a program can
    // start without its log.
    const auto blocked = DiagnosticsBootstrap::bootstrapDefault(
        DiagnosticsLogger(home.path() + "/notafolder/proto.jsonl", 0, 5));
    EXPECT_EQ(blocked.status.kind, DiagnosticsBootstrapResult::Status::Kind::blocked);
    EXPECT_FALSE(blocked.status.reason.isEmpty());
}

TEST_F(DiagnosticsLoggerTest, UncreatableFileIsReportedWithItsPath) {
    // A link into a missing folder: the file is absent, yet it cannot be created.
    QDir().mkpath(logs());
    // The first argument is the target and the second the link's own name, so the log's path is a
    // link to nowhere.
    QFile::link(home.path() + "/missing/target", file());
    const DiagnosticsLogger logger(file(), 0, 5);
    try {
        logger.bootstrap();
        // Records the failure if no error comes; without it the test would pass in silence.
        ADD_FAILURE() << "bootstrap created a file through a dangling link";
    } catch (const DiagnosticsLoggerError& error) {
        // The message names the path the logger was given, not the link's missing target.
        EXPECT_EQ(error.userText(), "Unable to create diagnostics log file at " + file() + ".");
    }
}

TEST_F(DiagnosticsLoggerTest, RevisionsShareOneKeyPerFile) {
    QDir().mkpath(logs());
    // Gives the same folder a second name. The log file itself isn't created, so the key can't
    // depend on its existence.
    QFile::link(logs(), home.path() + "/link");
    const QString a = file();
    // Two differences at once: "link/.." has to be folded away, and the link that remains has to
    // be followed to the real folder.
    const QString b = home.path() + "/link/../link/proto.jsonl";
    EXPECT_EQ(DiagnosticsStorageCoordinator::revision(a), DiagnosticsStorageCoordinator::revision(b));
    // Read twice without a change the revision is the same, so the difference below can only come
    // from the advance.
    const QUuid before = DiagnosticsStorageCoordinator::revision(a);
    DiagnosticsStorageCoordinator::advanceRevision(b);
    EXPECT_NE(DiagnosticsStorageCoordinator::revision(a), before);
    // The advance was made through the other spelling, and both must see the new value, or a
    // reader using one path would miss changes made through the other.
    EXPECT_EQ(DiagnosticsStorageCoordinator::revision(a), DiagnosticsStorageCoordinator::revision(b));
}

} // namespace
