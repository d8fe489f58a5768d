/*
 * Follows the upload from the consent to the signed-out state and checks that what leaves the
 * machine holds none of the planted secrets. Secrets are first written into the action journal,
 * the diagnostics log and the milestones, and then three uploads are made in a fixed order: the
 * first after the consent, a problem report, and the hourly one after signing out. A manual clock
 * releases the timed uploads, so each step advances it and then waits for the request to arrive.
 * At the end the body, target and headers of all three requests are searched for each secret.
 */
#include "Diagnostics/ConsentState.h"
#include "Diagnostics/ProblemReport.h"
#include "JournalTestSupport.h"
#include "Shell/ProtoApp.h"
#include "Services/ProtoDiagnosticsFiles.h"
#include "support/OwnProcess.h"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;
using proto::Trace::Kind;

// A fresh home, the server double and a manual clock; secrets planted in every source the
// uploads read, the consent accepted, the journal and a problem report sent, then signed out.
// No planted secret reaches any request body or header; Authorization goes only while signed in.
class JournalEndToEndTest : public JournalServerTest {
protected:
    // Call it after signing in, as the tokens planted here are taken from the server double.
    void plantSecrets() {
        const QString access = server.accessToken();
        const QString refresh = server.refreshToken();
        const QString path = home.path() + QStringLiteral("/Записи/созвон.m4a");
        // The home folder is listed on its own beside the path, so a path shortened at its end but
        // still showing the home is found too.
        secrets = {access, refresh, password, email, path, sentence, title, home.path()};

        proto::Trace::write(
            Kind::action,
            QStringLiteral("вход %1 пароль %2 токен %3 обновление %4").arg(email, password, access, refresh));
        proto::Trace::write(Kind::state,
                            QStringLiteral("запись «%1» · %2 · «%3»").arg(title, path, sentence));
        proto::Trace::write(Kind::failure, QStringLiteral("сеть: Authorization: Bearer %1").arg(access));

        // Appends one JSON object as one line to the log itself, so the values get there without
        // passing through any writer that might clean them.
        const auto line = [](nlohmann::json object) {
            appendBytes(protoLogPath(), QByteArray::fromStdString(object.dump()) + '\n');
        };
        const std::string bearer = ("Bearer " + access).toStdString();
        // The metadata tests two things at once. Names such as error_kind and status_code may be
        // known ones, but their values here are secrets; token, refresh_token and email are names
        // that must not leave whatever they hold.
        line({{"timestamp", "2026-12-16T12:00:00Z"},
              {"level", "error"},
              {"category", "auth.refresh.failed"},
              {"message",
               (QStringLiteral("refresh %1 for %2 with %3").arg(refresh, email, password)).toStdString()},
              {"metadata",
               {{"error_kind", bearer},
                {"status_code", ("password=" + password).toStdString()},
                {"duration_ms", path.toStdString()},
                {"token", access.toStdString()},
                {"refresh_token", refresh.toStdString()},
                {"email", email.toStdString()}}}});
        // Of these five metadata values only the status code 503 is harmless, and it is the only
        // one expected to stay.
        line({{"timestamp", "2026-12-16T12:00:01Z"},
              {"level", "warning"},
              {"category", "transcription.preparation_failed"},
              {"message", (sentence + QLatin1Char(' ') + title).toStdString()},
              {"metadata",
               {{"model", title.toStdString()},
                {"stage", sentence.toStdString()},
                {"error_kind", email.toStdString()},
                {"transcript", sentence.toStdString()},
                {"status_code", "503"}}}});

        // Each value here is a secret, under ordinary names as well as under telling ones, so the
        // milestone has to arrive with empty metadata.
        proto::Milestone::hit(QStringLiteral("record.done"),
                              {{QStringLiteral("seconds"), title},
                               {QStringLiteral("turns"), email},
                               {QStringLiteral("version"), QStringLiteral("Bearer ") + access},
                               {QStringLiteral("build"), path},
                               {QStringLiteral("title"), sentence},
                               {QStringLiteral("password"), password}});
    }

    // Every request on the diagnostics path, its body and every header but the bearer itself.
    void expectNoSecretLeft() const {
        // Both sizes are checked first, since a search with no secrets or no requests would find
        // nothing and pass. This is also why the method must be called after the third upload.
        ASSERT_EQ(secrets.size(), 8);
        ASSERT_EQ(uploads().size(), 3);
        for (const HttpRequest& request : uploads()) {
            QList<QByteArray> places{request.body, request.target};
            // Header names are compared without regard to case, as HTTP has them. Authorization is
            // left out because it rightly carries the access token; the test checks it separately
            // for each request.
            for (const auto& [name, value] : request.headers)
                if (name.compare("Authorization", Qt::CaseInsensitive) != 0)
                    places.append(name + ": " + value);
            for (const QByteArray& place : places)
                for (const QString& secret : secrets)
                    EXPECT_FALSE(place.contains(secret.toUtf8()))
                        << secret.toStdString() << " in " << place.left(300).toStdString();
        }
    }

    const QString email = QStringLiteral("anna@example.ru");
    const QString password = QStringLiteral("correct-horse");
    const QString sentence = QStringLiteral("Давайте перенесём релиз на пятницу");
    const QString title = QStringLiteral("Созвон с Анной про бюджет");
    QStringList secrets;
};

TEST_F(JournalEndToEndTest, OnlyPublicFormsLeaveAndTheBearerOnlyWhileSignedIn) {
    // The upload starts once per process, and the application's hooks stay filled after it.
    if (!inAProcessOfItsOwn()) return;
    // Connects the application's parts as a real start does, so it comes before the sign-in that
    // relies on them.
    proto::ProtoApp::fillHooks();
    signIn();
    EXPECT_FALSE(proto::JournalUpload::shared().started()) << "no consent yet";
    plantSecrets();

    proto::ConsentState::shared().accept();
    // The first upload is due five seconds after the consent. At four nothing may have gone, and
    // the short spin gives a request sent too early the time to show itself.
    manual.advance(4s);
    spin(50ms);
    EXPECT_TRUE(uploads().isEmpty());
    manual.advance(1s);
    // The request reaches the server before the upload has finished its work. Waiting for busy()
    // to end as well makes the offsets read below the final ones.
    ASSERT_TRUE(waitUntil([&] { return uploads().size() == 1 && !proto::JournalUpload::shared().busy(); }));
    const HttpRequest first = uploads()[0];
    EXPECT_EQ(first.header("Authorization"), "Bearer " + server.accessToken().toUtf8());
    // The refresh token has a header of its own elsewhere, and the diagnostics path must not carry
    // it.
    EXPECT_FALSE(first.header("X-Sorvel-Refresh-Token"));
    const nlohmann::json body = requestBody(first);
    EXPECT_EQ(body["platform"], "linux");
    QStringList categories;
    for (const auto& event : body["events"])
        categories.append(QString::fromStdString(event["category"]));
    const auto actionsSent = storedOffset(proto::JournalUpload::actionsOffsetKey);
    ASSERT_TRUE(actionsSent);
    // Only the part of the journal up to the stored offset is counted, because lines may have been
    // added since the upload read it.
    EXPECT_EQ(categories.count(QStringLiteral("mac.action")),
              readFile(proto::Trace::filePath()).left(*actionsSent).count('\n'))
        << "one event for every journal line read";
    EXPECT_TRUE(categories.contains(QStringLiteral("auth.refresh.failed")));
    EXPECT_TRUE(categories.contains(QStringLiteral("record.done")));
    EXPECT_TRUE(categories.contains(QStringLiteral("consent.accepted")));
    int scrubbedRefreshFailures = 0;
    for (const auto& event : body["events"]) {
        if (event["category"] == "transcription.preparation_failed") {
            EXPECT_EQ(event["metadata"], (nlohmann::json{{"status_code", "503"}}));
        }
        // The account-bound services of the signed-in phase may journal a real refresh failure of
        // their own, whose public metadata stays; the planted line's forms are all dropped.
        if (event["category"] == "auth.refresh.failed") {
            // Adds 1 for each refresh failure whose metadata is empty, so the planted line is
            // found even when others of the same category are in the upload.
            scrubbedRefreshFailures += event["metadata"] == nlohmann::json::object();
            for (const char* key : {"token", "refresh_token", "email"})
                EXPECT_FALSE(event["metadata"].contains(key)) << key;
        }
        if (event["category"] == "record.done") {
            EXPECT_EQ(event["metadata"], nlohmann::json::object());
        }
    }
    EXPECT_GE(scrubbedRefreshFailures, 1) << "the planted refresh failure keeps none of its forms";
    // The offsets have reached the ends of both files, so nothing already sent is left for the
    // next hour.
    EXPECT_EQ(storedOffset(proto::JournalUpload::jsonlOffsetKey), fileSize(protoLogPath()));
    EXPECT_EQ(storedOffset(proto::JournalUpload::marksOffsetKey), fileSize(proto::Milestone::filePath()));

    // A clean report is confirmed; one with a secret goes nowhere.
    proto::ProblemReport& report = proto::ProblemReport::shared();
    report.setText(QStringLiteral("Запись не останавливается по кнопке"));
    report.send();
    // The answer comes through the event loop, and the result is meant to be read only after the
    // sending has ended.
    ASSERT_TRUE(waitUntil([&] { return !report.sending(); }));
    EXPECT_TRUE(report.result().startsWith(QStringLiteral("Спасибо. Номер обращения ")))
        << report.result().toStdString();
    ASSERT_EQ(uploads().size(), 2);
    EXPECT_EQ(uploads()[1].header("Authorization"), "Bearer " + server.accessToken().toUtf8());
    // The password in the text stops the report before any request. The number of uploads stays at
    // 2 and the queue stays empty, so it will not go out later either.
    report.setText(QStringLiteral("Не сохраняется, мой пароль: password=") + password);
    report.send();
    ASSERT_TRUE(waitUntil([&] { return !report.sending(); }));
    EXPECT_EQ(report.result(), QStringLiteral("Убери из описания путь к файлу или секрет и попробуй снова"));
    EXPECT_EQ(uploads().size(), 2);
    EXPECT_EQ(proto::ProtoDiagnosticsFiles::uploadQueue()->count(), 0);

    // The next hour carries only what is new, offsets advance; signed out it goes without a bearer.
    proto::AuthState::shared().signOut();
    ASSERT_TRUE(
        waitUntil([&] { return proto::AuthState::shared().phase() == proto::AppPhase::signedOut(); }));
    // With the 4 s and 1 s already passed this brings the clock to 3600 s after the consent, when
    // the hourly upload is due.
    manual.advance(3600s - 5s);
    ASSERT_TRUE(waitUntil([&] { return uploads().size() == 3 && !proto::JournalUpload::shared().busy(); }));
    const HttpRequest later = uploads()[2];
    EXPECT_FALSE(later.header("Authorization"));
    const nlohmann::json laterBody = requestBody(later);
    // The planted refresh failure went out with the first upload, so finding it here would mean
    // that the log was read from its start again.
    for (const auto& event : laterBody["events"])
        EXPECT_NE(event["category"], "auth.refresh.failed") << "sent once";
    // Lines were added to the journal after the first upload, so the offset has to grow and not
    // merely stay.
    EXPECT_GT(storedOffset(proto::JournalUpload::actionsOffsetKey), actionsSent);
    expectNoSecretLeft();
}

} // namespace
} // namespace sorvel::test
