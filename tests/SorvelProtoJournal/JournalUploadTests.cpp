/*
 * Checks the journal upload end to end against a server double and a clock moved by hand. Tests
 * write journal lines, let the upload send, then read three things back: the requests the server
 * got, the offsets kept in the defaults, and the upload's own lines in the same journal. Offsets
 * are stored only after an accepted send, so a failed one repeats its lines. The upload is one
 * shared object that starts once per process, so tests that call start() run in a process of their
 * own.
 */
#include "JournalTestSupport.h"
#include "Shell/ProtoApp.h"
#include "SorvelAPI/APIError.h"
#include "Transcription/ModelPreparationReport.h"
#include "support/OwnProcess.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;
using proto::JournalUpload;
using proto::Trace::Kind;

class JournalUploadTest : public JournalServerTest {
protected:
    JournalUpload& upload = JournalUpload::shared();
};

// The JSON library keeps object keys sorted, so the expected lists are alphabetical, and comparing
// them whole shows that nothing else was sent.
std::vector<std::string> keysOf(const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

bool matches(const QString& pattern, const QString& text) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

TEST_F(JournalUploadTest, SendsFiveSecondsAfterTheStartThenHourlyWhatIsNew) {
    // The upload starts once per process.
    if (!inAProcessOfItsOwn()) return;
    proto::Trace::write(Kind::action, QStringLiteral("запись «Созвон с Анной» начата"));
    // Measured before the start: the upload writes lines of its own to this journal, and the
    // stored offset must stop short of them.
    const qint64 firstLine = fileSize(proto::Trace::filePath());
    upload.start();
    upload.start();
    spin(50ms);
    manual.advance(4900ms);
    spin(50ms);
    EXPECT_TRUE(uploads().isEmpty());
    // 4.9 s passed without a send; this makes 5.1 s and crosses the five-second mark.
    manual.advance(200ms);
    ASSERT_TRUE(waitUntil([&] { return uploads().size() == 1 && !upload.busy(); }));

    const nlohmann::json body = requestBody(uploads()[0]);
    EXPECT_EQ(keysOf(body),
              (std::vector<std::string>{"app_version", "device_id", "events", "install_id", "platform"}));
    EXPECT_EQ(body["platform"], "linux");
    // This form comes from a machine id, so the computer running the test needs one; the random
    // fallback has groups of 8 and 3 digits and would not match.
    EXPECT_TRUE(matches(QStringLiteral("linux-[0-9a-f]{12}"), QString::fromStdString(body["device_id"])));
    EXPECT_TRUE(
        matches(QStringLiteral("put-[0-9a-f]{8}-[0-9a-f]{3}"), QString::fromStdString(body["install_id"])));
    ASSERT_EQ(body["events"].size(), 1u);
    const nlohmann::json& event = body["events"][0];
    EXPECT_EQ(keysOf(event),
              (std::vector<std::string>{"category", "level", "message", "metadata", "timestamp"}));
    EXPECT_EQ(event["category"], "mac.action");
    EXPECT_EQ(event["level"], "info");
    EXPECT_TRUE(matches(QStringLiteral(R"([0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{2} · действие)"),
                        QString::fromStdString(event["message"])));
    EXPECT_DOUBLE_EQ(event["timestamp"].get<double>(), double(manual.now().toMSecsSinceEpoch()) / 1000.0);
    EXPECT_EQ(event["metadata"], nlohmann::json::object());
    EXPECT_FALSE(uploads()[0].header("Authorization")) << "not signed in";
    EXPECT_EQ(storedOffset(JournalUpload::actionsOffsetKey), firstLine);
    // Written after the journal was read, so this line lies past the stored offset and goes out
    // with the next send.
    EXPECT_EQ(journalLines().last(), QStringLiteral("состояние · журнал: к выгрузке 1 строк"));

    proto::Trace::write(Kind::failure, QStringLiteral("запись не остановилась"));
    // The clock stands at 5.1 s, so this brings it to 3,599 s after the start and the next step to
    // 3,600 s: the hour counts from the start, not from the first send.
    manual.advance(3600s - 5100ms - 1s);
    spin(50ms);
    EXPECT_EQ(uploads().size(), 1);
    manual.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return uploads().size() == 2 && !upload.busy(); }));
    const QStringList later = messagesOf(requestBody(uploads()[1]));
    ASSERT_EQ(later.size(), 2) << "only what came after the first send";
    EXPECT_TRUE(later[0].endsWith(QStringLiteral(" · состояние")));
    EXPECT_TRUE(later[1].endsWith(QStringLiteral(" · ОТКАЗ")));
    EXPECT_EQ(requestBody(uploads()[1])["events"][1]["level"], "warning");
}

// Lines that give no event are read again next time: nothing is stored.
TEST_F(JournalUploadTest, NothingNewIsJournalledWithTheOffsetsReadAndStoresNothing) {
    // Both files get content, but neither gives an event: the first line is one the upload passes
    // over, the second does not parse.
    appendBytes(protoLogPath(), R"({"level":"info","category":"app.sync.started"})"
                                "\n");
    appendBytes(proto::Milestone::filePath(), "not a milestone\n");
    runTask(upload.send());
    EXPECT_TRUE(uploads().isEmpty());
    // The two numbers are the offsets reached in the action journal, still empty when it was read,
    // and in the diagnostics file.
    EXPECT_EQ(
        journalLines(),
        QStringList{QStringLiteral("состояние · журнал: нового нет (0/%1)").arg(fileSize(protoLogPath()))});
    EXPECT_FALSE(storedOffset(JournalUpload::actionsOffsetKey));
    EXPECT_FALSE(storedOffset(JournalUpload::jsonlOffsetKey));
    EXPECT_FALSE(storedOffset(JournalUpload::marksOffsetKey));
}

TEST_F(JournalUploadTest, AFailedSendKeepsTheOffsetsAndTheNextSendReadsTheSameLines) {
    proto::Trace::write(Kind::action, QStringLiteral("первая"));
    proto::Trace::write(Kind::screen, QStringLiteral("вторая"));
    server.setDiagnosticsAnswer(HttpResponse::json(R"({"detail":"down"})", 500));
    runTask(upload.send());
    // A count sent as text, and then an answer without a count, both fail as decoding errors,
    // although neither answer sets an error status.
    server.setDiagnosticsAnswer(HttpResponse::json(R"({"accepted":"2"})"));
    runTask(upload.send());
    server.setDiagnosticsAnswer(HttpResponse::json(R"({"ok":true})"));
    runTask(upload.send());
    EXPECT_FALSE(storedOffset(JournalUpload::actionsOffsetKey));
    server.setDiagnosticsAnswer(std::nullopt);
    runTask(upload.send());
    ASSERT_EQ(uploads().size(), 4);
    const QStringList first = messagesOf(requestBody(uploads()[0]));
    const QStringList last = messagesOf(requestBody(uploads()[3]));
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(last.mid(0, 2), first) << "the same lines again";
    EXPECT_EQ(last.size(), 2 + 6) << "with the upload's own lines since";
    const QStringList lines = journalLines();
    const QString failed = QStringLiteral("ОТКАЗ · журнал: выгрузка не дошла - ");
    EXPECT_EQ(lines[3],
              failed + api::APIError::httpStatus(500, 17, QStringLiteral(R"({"detail":"down"})")).userText());
    EXPECT_EQ(lines[5], failed + api::APIError::decoding({}).userText());
    EXPECT_EQ(lines[7], failed + api::APIError::decoding({}).userText());
    // The fourth send announced itself after reading, so the offset ends just before that last
    // line. Its length is taken in UTF-8 bytes, with zeros for the time, which has the same width.
    EXPECT_EQ(storedOffset(JournalUpload::actionsOffsetKey),
              fileSize(proto::Trace::filePath()) -
                  QByteArray("00:00:00.00 · состояние · журнал: к выгрузке 8 строк\n").size());
}

TEST_F(JournalUploadTest, ASuccessfulSendStoresAllThreeOffsets) {
    proto::Trace::write(Kind::action, QStringLiteral("шаг"));
    // Only this file gives an event, yet the accepted send moves the other two offsets to their
    // ends as well, past lines that gave none.
    const qint64 actions = fileSize(proto::Trace::filePath());
    appendBytes(protoLogPath(), R"({"level":"info","category":"app.sync.started"})"
                                "\n");
    appendBytes(proto::Milestone::filePath(), "not a milestone\n");
    runTask(upload.send());
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_EQ(storedOffset(JournalUpload::actionsOffsetKey), actions);
    EXPECT_EQ(storedOffset(JournalUpload::jsonlOffsetKey), fileSize(protoLogPath()));
    EXPECT_EQ(storedOffset(JournalUpload::marksOffsetKey), fileSize(proto::Milestone::filePath()));
}

TEST_F(JournalUploadTest, AnEarlySendWaitsForTheStartAndRunsOnceMoreAfterABusySend) {
    // The upload starts once per process.
    if (!inAProcessOfItsOwn()) return;
    proto::Trace::write(Kind::action, QStringLiteral("шаг"));
    upload.sendSoon();
    spin(100ms);
    EXPECT_TRUE(uploads().isEmpty());
    EXPECT_EQ(journalLines().size(), 1) << "nothing happened before the start";

    upload.start();
    // The delay keeps the first send under way while two more are asked for; those two fold into
    // one.
    server.setDiagnosticsDelay(300ms);
    upload.sendSoon();
    ASSERT_TRUE(upload.busy());
    upload.sendSoon();
    upload.sendSoon();
    ASSERT_TRUE(waitUntil([&] { return uploads().size() == 2 && !upload.busy(); }));
    // Longer than the 300 ms delay, so a third send would have shown by now.
    spin(400ms);
    EXPECT_EQ(uploads().size(), 2) << "exactly one more send";
    EXPECT_EQ(journalLines().filter(QStringLiteral("журнал: к выгрузке")).size(), 2);
}

TEST_F(JournalUploadTest, TheBearerGoesOnlyWhileTheAccountWorksAndIsNotLocalOnly) {
    signIn();
    proto::Trace::write(Kind::action, QStringLiteral("шаг"));
    runTask(upload.send());
    // Nothing signs the account out here: the setting alone must remove the header, and the events
    // still go out.
    proto::AuthState::shared().setLocalOnly(true);
    proto::Trace::write(Kind::action, QStringLiteral("шаг"));
    runTask(upload.send());
    ASSERT_EQ(uploads().size(), 2);
    EXPECT_EQ(uploads()[0].header("Authorization"), "Bearer " + server.accessToken().toUtf8());
    EXPECT_FALSE(uploads()[1].header("Authorization"));
    proto::AuthState::shared().setLocalOnly(false);
}

TEST_F(JournalUploadTest, AModelPreparationReportAsksForAnEarlySend) {
    // The upload starts once per process.
    if (!inAProcessOfItsOwn()) return;
    proto::ProtoApp::fillHooks();
    upload.start();
    proto::ModelPreparationReport report;
    report.outcome = proto::ModelPreparationReport::Outcome::readyOutcome();
    report.stage = proto::ModelPreparationReport::Stage::load;
    report.seconds = 4;
    report.loadSeconds = 3;
    report.downloaded = true;
    report.limitSeconds = 600;
    proto::ModelPreparationReport::live(report);
    // The manual clock does not move in this test, so the five-second send cannot be what arrives:
    // the request comes from the report.
    ASSERT_TRUE(waitUntil([&] { return uploads().size() == 1 && !upload.busy(); }));
    std::optional<nlohmann::json> prepared;
    const nlohmann::json body = requestBody(uploads()[0]);
    for (const auto& event : body["events"])
        if (event["category"] == "transcription.preparation_ready") prepared = event;
    ASSERT_TRUE(prepared);
    // The report's own keys, which the upload lets through and summarises.
    const nlohmann::json& metadata = (*prepared)["metadata"];
    // Numbers and flags arrive as texts: downloaded gives "1", while cold, not set above, gives
    // "0". A report with the ready outcome carries no error_kind.
    EXPECT_EQ(metadata["stage"], "load");
    EXPECT_EQ(metadata["seconds"], "4");
    EXPECT_EQ(metadata["load_s"], "3");
    EXPECT_EQ(metadata["download"], "1");
    EXPECT_EQ(metadata["cold"], "0");
    EXPECT_EQ(metadata["limit_s"], "600");
    EXPECT_FALSE(metadata.contains("error_kind"));
}

TEST(JournalDeviceTest, TheDeviceIdentifierHashesTheMachineIdAndElseKeepsARandomOne) {
    TestHome home;
    const QString first = home.path() + QStringLiteral("/machine-id");
    const QString second = home.path() + QStringLiteral("/dbus-machine-id");
    writeFile(second, "fedcba9876543210fedcba9876543210\n");
    // The first path does not exist yet, so the second is used; an empty first file is passed over
    // the same way below. Once the first has content it wins, and a line feed at its end makes no
    // difference to the result.
    EXPECT_EQ(JournalUpload::deviceID({first, second}), QStringLiteral("linux-326598489a44"));
    writeFile(first, "");
    EXPECT_EQ(JournalUpload::deviceID({first, second}), QStringLiteral("linux-326598489a44"));
    writeFile(first, "0123456789abcdef0123456789abcdef\n");
    EXPECT_EQ(JournalUpload::deviceID({first, second}), QStringLiteral("linux-0b40c0be5c58"));
    writeFile(first, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(JournalUpload::deviceID({first, second}), QStringLiteral("linux-0b40c0be5c58"));

    const QString none = home.path() + QStringLiteral("/none");
    // With no machine id to read, a random identifier is made and saved, so the next call returns
    // the same one.
    const QString made = JournalUpload::deviceID({none});
    EXPECT_TRUE(matches(QStringLiteral("linux-[0-9a-f]{8}-[0-9a-f]{3}"), made)) << made.toStdString();
    EXPECT_EQ(JournalUpload::deviceID({none}), made);
    EXPECT_EQ(UserDefaults::standard()->value(QLatin1String(JournalUpload::machineKey)).toString(), made);

    const QString install = JournalUpload::installID();
    EXPECT_TRUE(matches(QStringLiteral("put-[0-9a-f]{8}-[0-9a-f]{3}"), install));
    EXPECT_EQ(JournalUpload::installID(), install);
    // Reset defaults: a new installation, the same computer.
    ASSERT_TRUE(QFile::remove(UserDefaults::pathForSuite(QStringLiteral(SORVEL_APP_ID))));
    // Removing the defaults loses the install id and the random device identifier, while the
    // hashed one is worked out again from the machine id file.
    EXPECT_NE(JournalUpload::installID(), install);
    EXPECT_EQ(JournalUpload::deviceID({first, second}), QStringLiteral("linux-0b40c0be5c58"));
    EXPECT_NE(JournalUpload::deviceID({none}), made);
}

} // namespace
} // namespace sorvel::test
