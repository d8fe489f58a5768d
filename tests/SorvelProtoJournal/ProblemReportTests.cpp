/*
 * Drives the shared problem report from typed text to its outcome against the test server, then
 * checks what the user, the journal, the upload queue and the server each see. A send is refused
 * at once, refused by the privacy check, stopped by a broken queue, left unconfirmed or accepted.
 * Outcomes that carry a number end in the same eight hex digits, which tie the result text, the
 * journal line and the uploaded events together. Tests that expect an upload sign in first, and
 * the queue has to be empty again after each of them.
 */
#include "Diagnostics/ProblemReport.h"
#include "JournalTestSupport.h"
#include "Services/ProtoDiagnosticsFiles.h"
#include "SorvelDiagnostics/DiagnosticsUploadConsent.h"

#include <QRegularExpression>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;
using proto::ProblemReport;

// A message handler is a plain function pointer and can't capture, so the list lives in a
// function-local static. Nothing empties it, so it suits a check that a message is present, not a
// count.
QStringList& systemLog() {
    static QStringList messages;
    return messages;
}

void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg) systemLog().append(message);
}

class ProblemReportTest : public JournalServerTest {
protected:
    // Runs the card's send to its outcome.
    void send(const QString& text) {
        // The text has to be set before send(), which reads what the report holds at that moment.
        // A failed ASSERT here leaves only this helper, not the calling test.
        report.setText(text);
        report.send();
        ASSERT_TRUE(waitUntil([&] { return !report.sending(); }));
    }

    // The pattern is anchored at the end, so only a number that closes the text is found. Without
    // one the result is an empty string, which is why callers check for a size of 8.
    [[nodiscard]] QString numberIn(const QString& text) const {
        const auto match = QRegularExpression(QStringLiteral("([0-9a-f]{8})$")).match(text);
        return match.hasMatch() ? match.captured(1) : QString();
    }

    [[nodiscard]] int queued() const { return proto::ProtoDiagnosticsFiles::uploadQueue()->count(); }

    ProblemReport& report = ProblemReport::shared();
};

TEST_F(ProblemReportTest, ADescriptionOfUnderFiveCharactersIsAskedForAgain) {
    // The input has nine characters, but only four are left once the outer white space is trimmed,
    // one short of the minimum of five.
    report.setText(QStringLiteral("  абвг \n\t"));
    report.send();
    EXPECT_FALSE(report.sending());
    EXPECT_EQ(report.result(), QStringLiteral("Опиши в двух словах, что случилось"));
    // Gives a wrongly started upload time to reach the server; without this pause the two checks
    // below could pass too early.
    spin(100ms);
    EXPECT_EQ(queued(), 0);
    EXPECT_TRUE(server.server().requests().isEmpty());
}

TEST_F(ProblemReportTest, ADescriptionWithAPathOrASecretIsRefusedBeforeAnythingIsQueued) {
    signIn();
    for (const QString& text :
         {QStringLiteral("Не открывается ") + home.path() + QStringLiteral("/Записи/созвон.m4a"),
          QStringLiteral("Сервер пишет Authorization: Bearer abc.def")}) {
        send(text);
        EXPECT_EQ(report.result(),
                  QStringLiteral("Убери из описания путь к файлу или секрет и попробуй снова"));
        // A refused text stays in place so the user can edit it instead of typing it again.
        EXPECT_EQ(report.text(), text);
        EXPECT_EQ(queued(), 0);
        EXPECT_FALSE(QFile::exists(proto::ProtoDiagnosticsFiles::uploadQueue()->fileURL()));
        EXPECT_TRUE(journalLines().last().startsWith(
            QStringLiteral("ОТКАЗ · описание отчёта отклонено проверкой приватности, номер ")));
        EXPECT_EQ(numberIn(journalLines().last()).size(), 8);
    }
    EXPECT_TRUE(uploads().isEmpty());
}

TEST_F(ProblemReportTest, AConfirmedReportCarriesTheTimeAndKindOfTheLastTwoHundredLines) {
    signIn();
    // 250 lines and three continuation lines, all within the last 200.
    QStringList lines;
    for (int i = 0; i < 250; ++i) {
        lines.append(QStringLiteral("10:%1:00.00 · действие · запись «Созвон %2» · переименована")
                         .arg(i % 60, 2, 10, QLatin1Char('0'))
                         .arg(i));
        if (i == 120 || i == 170 || i == 220) lines.append(QStringLiteral("  вторая строка текста"));
    }
    const QByteArray journal = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    writeFile(proto::Trace::filePath(), journal);
    // The handler is global to the process, so it is installed just for the send and the previous
    // one is put back straight after.
    const auto previous = qInstallMessageHandler(keepWarnings);
    send(QStringLiteral("  Запись не останавливается по кнопке\n"));
    qInstallMessageHandler(previous);

    const QString number = numberIn(report.result());
    ASSERT_EQ(number.size(), 8) << report.result().toStdString();
    EXPECT_EQ(report.result(), QStringLiteral("Спасибо. Номер обращения ") + number);
    EXPECT_EQ(report.text(), QString());
    EXPECT_EQ(
        journalLines().last(),
        QStringLiteral("действие · отчёт о проблеме отправлен, номер %1, строк журнала 200").arg(number));
    // The indented lines count towards the 200 in the journal line above, but are left out of the
    // upload.
    EXPECT_TRUE(systemLog().contains(QStringLiteral("Problem report omitted 3 unsafe journal lines.")));
    EXPECT_EQ(queued(), 0);

    ASSERT_EQ(uploads().size(), 1);
    const HttpRequest request = uploads()[0];
    EXPECT_EQ(request.header("Authorization"), "Bearer " + server.accessToken().toUtf8());
    const nlohmann::json body = requestBody(request);
    EXPECT_EQ(body["platform"], "linux");
    const nlohmann::json& events = body["events"];
    ASSERT_EQ(events.size(), 1u + 197u);
    EXPECT_EQ(events[0]["level"], "warning");
    EXPECT_EQ(events[0]["category"], "problem.report");
    EXPECT_EQ(events[0]["message"], "Запись не останавливается по кнопке");
    EXPECT_EQ(events[0]["metadata"],
              (nlohmann::json{{"report_id", number.toStdString()}, {"kind", "user_report"}}));
    const QStringList tail = lines.mid(lines.size() - 200);
    // Two counters run here because skipped lines keep their place in the numbering. Entry 120 is
    // tail index 67 and event 68; its continuation is index 68 and has no event; entry 121 is
    // index 69 and event 69.
    std::size_t at = 1;
    for (qsizetype index = 0; index < tail.size(); ++index) {
        if (tail[index].startsWith(QLatin1Char(' '))) continue;
        ASSERT_LT(at, events.size());
        EXPECT_EQ(events[at]["level"], "info");
        EXPECT_EQ(events[at]["category"], "problem.journal");
        EXPECT_EQ(QString::fromStdString(events[at]["message"]),
                  tail[index].section(QStringLiteral(" · "), 0, 1));
        EXPECT_EQ(events[at]["metadata"], (nlohmann::json{{"report_id", number.toStdString()},
                                                          {"kind", "user_report_log"},
                                                          {"line", std::to_string(index)}}));
        ++at;
    }
    // The recording name stands in the third field of each entry, so finding it in a message would
    // mean more than the time and kind was sent.
    for (const auto& event : events)
        EXPECT_EQ(event["message"].get<std::string>().find("Созвон"), std::string::npos);
}

TEST_F(ProblemReportTest, WithheldUploadConsentLeavesTheNumberUnconfirmed) {
    signIn();
    diagnostics::DiagnosticsUploadConsent().setEnabled(false);
    send(QStringLiteral("Не начинается запись"));
    const QString number = numberIn(report.result());
    EXPECT_EQ(report.result(), QStringLiteral("Не отправилось. Напиши нам в Телеграм - номер ") + number);
    EXPECT_EQ(report.text(), QStringLiteral("Не начинается запись"));
    EXPECT_EQ(journalLines().last(),
              QStringLiteral("ОТКАЗ · отчёт о проблеме не подтверждён, номер ") + number);
    EXPECT_TRUE(uploads().isEmpty());
    EXPECT_EQ(queued(), 0) << "a withdrawn consent empties the queue";
}

TEST_F(ProblemReportTest, AnUnreadableQueueIsReportedAndASecondSendDuringOneDoesNothing) {
    signIn();
    // The content can't be parsed as a list, so the report can't be added to the queue and the
    // send ends before an upload.
    writeFile(proto::ProtoDiagnosticsFiles::uploadQueue()->fileURL(), "{not a list");
    send(QStringLiteral("Не начинается запись"));
    EXPECT_EQ(report.result(), QStringLiteral("Не удалось сохранить обращение. Попробуй ещё раз"));
    EXPECT_TRUE(
        journalLines().last().startsWith(QStringLiteral("ОТКАЗ · очередь отчёта недоступна, номер ")));

    proto::ProtoDiagnosticsFiles::uploadQueue()->removeAll();
    // The slow answer keeps the first send running long enough for the second call to fall inside
    // it.
    server.setDiagnosticsDelay(300ms);
    // The text isn't set again: the failed send above must have kept it, or this one would be
    // refused as too short.
    report.send();
    ASSERT_TRUE(report.sending());
    report.send();
    ASSERT_TRUE(waitUntil([&] { return !report.sending(); }));
    EXPECT_EQ(uploads().size(), 1);
    EXPECT_TRUE(report.result().startsWith(QStringLiteral("Спасибо. Номер обращения ")));
}

} // namespace
} // namespace sorvel::test
