/*
 * Runs a GoogleCalendar through whole sign-ins and a day's read against an HTTP server on the
 * loopback, with an in-memory keychain and no real browser. The fixture writes the server's
 * address into the settings, answers requests by their path, and has follow() bring the code back
 * to the redirect as a browser would. A test calls connect(), keeps the event loop turning until
 * connecting() falls, and then checks failure(), the calendars and the requests the server
 * recorded. The shared Endless state replaces the answer of one path or the calendar list, and has
 * to be filled before the request that should meet it.
 */
#include "EndlessAnswer.h"
#include "Journal/Trace.h"
#include "MemoryKeychain.h"
#include "SorvelProto/JournalFiles.h"
#include "SorvelProto/Tasks/GoogleCalendar.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"

#include <QTcpSocket>
#include <QTimeZone>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <mutex>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// The browser: it follows the sign-in address and is sent straight back to the redirect with a
// code and the state it was given, by a real GET to the listener.
void follow(const QUrl& address, const char* code) {
    // The redirect address sits percent-encoded inside the query, so it has to be decoded in full
    // before QUrl can give its port.
    const QUrlQuery query(address);
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    // The function returns before the connection is made, so the socket can't live on the stack:
    // it stays until it disconnects and then deletes itself. Its signals come only while the test
    // turns the event loop.
    auto* socket = new QTcpSocket();
    socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(redirect.port()));
    QObject::connect(socket, &QTcpSocket::connected, socket, [socket, query, code] {
        // The lambda keeps code as a bare pointer, so a caller has to pass text that outlives the
        // connection, as the string literals here do.
        socket->write(QByteArray("GET /?code=") + code + "&state=" +
                      query.queryItemValue(QStringLiteral("state")).toUtf8() + " HTTP/1.1\r\n\r\n");
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

class GoogleCalendarTest : public ::testing::Test {
protected:
    test::TestHome home;
    test::ScopedEnvironment zone;
    test::LoopbackHttpServer server;
    // Shared with the calendar, so a test can look at the stored token from outside and hand the
    // same keychain to a second GoogleCalendar.
    std::shared_ptr<test::MemoryKeychain> keychain = std::make_shared<test::MemoryKeychain>();
    // Each address the calendar asked to open, in order; its size tells how many sign-ins really
    // went to the browser.
    QList<QUrl> opened;
    // Declared after server, keychain and opened, so it is destroyed before them; its browser
    // callback writes to opened.
    std::unique_ptr<GoogleCalendar> google;
    // The path whose answer goes on past the cap, fed by the test, and the calendar list when the
    // test gives its own; set before a request.
    struct Endless {
        // Guards the fields below between the test that sets them and the handler that reads them.
        std::mutex lock;
        // Left empty it matches no request, since a request's path begins with a slash.
        QByteArray path;
        std::shared_ptr<test::HttpStream> body;
        // When empty, the handler gives its own list of three items.
        QByteArray calendarList;
    };
    // The handler holds its own reference, so the state lives as long as the handler may be
    // called.
    std::shared_ptr<Endless> endless = std::make_shared<Endless>();

    void SetUp() override {
        // The day bounds and clock times expected below are Moscow's, three hours ahead of UTC.
        // tzset makes the C library take up the changed variable.
        zone.set("TZ", "Europe/Moscow");
        ::tzset();
        const auto defaults = UserDefaults::standard();
        // Sign-in page, token endpoint and API all lead to the one server, so the handler tells
        // them apart by path alone.
        for (const QString& key : {GoogleCalendar::authKey, GoogleCalendar::tokenKey, GoogleCalendar::apiKey})
            defaults->setValue(key, server.baseUrl().toString());
        // A sign-in needs a client id that isn't blank; without one connect() fails before
        // anything is opened.
        defaults->setValue(QStringLiteral("sorvel.proto.google.client"), QStringLiteral("client-1.apps"));
        UserDefaults::sync(*defaults);
        // The order of the checks matters: the test's own answers come first so that they can
        // stand in for any path, then the token endpoint, which is asked before there is an access
        // token, and only then the check for a Bearer header that guards the rest.
        server.setHandler([endless = endless](const test::HttpRequest& request) {
            const QByteArray path = request.path();
            {
                const std::lock_guard<std::mutex> held(endless->lock);
                if (path == endless->path) return test::endlessAnswer(endless->body);
                if (path == "/calendar/v3/users/me/calendarList" && !endless->calendarList.isEmpty())
                    return test::HttpResponse::json(endless->calendarList);
            }
            if (path == "/token") {
                // The form's values arrive encoded, with the underscore as %5F, so the text is
                // matched in that form. A code other than "good" falls through to the
                // invalid_grant answer.
                if (request.body.contains("grant_type=authorization%5Fcode") &&
                    request.body.contains("code=good"))
                    return test::HttpResponse::json(
                        R"({"access_token":"at-1","expires_in":3599,"refresh_token":"rt-1"})");
                // A refresh is answered with the access token alone, without a lifetime or a new
                // refresh token.
                if (request.body.contains("grant_type=refresh%5Ftoken"))
                    return test::HttpResponse::json(R"({"access_token":"at-2"})");
                return test::HttpResponse::json(R"({"error":"invalid_grant"})", 400);
            }
            if (request.header("Authorization").value_or("").startsWith("Bearer ") == false)
                return test::HttpResponse::json("{}", 401);
            if (path == "/calendar/v3/calendars/primary")
                return test::HttpResponse::json(R"({"id":"anna@gmail.com"})");
            if (path == "/calendar/v3/users/me/calendarList")
                return test::HttpResponse::json(
                    R"({"items":[{"id":"anna@gmail.com","summary":"Анна","primary":true},)"
                    R"({"id":"team.x@group.calendar.google.com","summary":"team","summaryOverride":"Команда"},{"summary":"без id"}]})");
            // Qt sends the unreserved "." as itself: "%2E" and "." name the same path.
            if (path == "/calendar/v3/calendars/anna%40gmail.com/events")
                return test::HttpResponse::json(
                    R"({"items":[{"id":"e1","summary":"Созвон","start":{"dateTime":"2026-12-08T10:00:00+03:00"},)"
                    R"("hangoutLink":"https://meet.google.com/abc","attendees":[{},{}]},)"
                    R"({"id":"e2","start":{"date":"2026-12-08"}},{"id":"e3","start":{"dateTime":"2026-12-08T11:00:00.500Z"}}]})");
            // The team calendar's events end up here too, so a day's read meets one calendar that
            // answers and one that refuses.
            return test::HttpResponse::text("forbidden", 403);
        });
        // Made only after the settings are written. The callback stands in for opening a browser,
        // and the twenty seconds beside it limit the wait for the redirect.
        google = std::make_unique<GoogleCalendar>(GoogleCalendar::Client{keychain,
                                                                         {[this](const QUrl& url) {
                                                                              opened.append(url);
                                                                              follow(url, "good");
                                                                          },
                                                                          std::chrono::seconds(20)},
                                                                         {},
                                                                         {}});
    }
};

} // namespace

TEST_F(GoogleCalendarTest, SigningInKeepsTheRefreshTokenAndReadsTheCalendarsAndADay) {
    google->connect();
    EXPECT_TRUE(google->connecting());
    // A second connect() while the first is under way must change nothing: opened holds one
    // address afterwards, not two.
    google->connect();
    ASSERT_TRUE(test::waitUntil([&] { return !google->connecting(); }));
    EXPECT_EQ(google->failure(), std::nullopt);
    // Fatal, because opened[0] is read right below.
    ASSERT_EQ(opened.size(), 1);
    const QUrlQuery query(opened[0]);
    QStringList names;
    for (const auto& [name, value] : query.queryItems())
        names.append(name);
    // Pins the order of the parameters as well as their names.
    EXPECT_EQ(names, (QStringList{"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                  "code_challenge_method", "access_type", "prompt", "state"}));
    EXPECT_EQ(opened[0].path(), QStringLiteral("/o/oauth2/v2/auth"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
              QStringLiteral("https://www.googleapis.com/auth/calendar.readonly"));
    EXPECT_TRUE(google->connected());
    EXPECT_EQ(keychain->loadRefreshToken(), QStringLiteral("rt-1"));
    EXPECT_EQ(google->email(), QStringLiteral("anna@gmail.com"));
    // The list has three items, but the one without an id is dropped. The next check shows that
    // summaryOverride wins over summary: "Команда", not "team".
    ASSERT_EQ(google->calendars().size(), 2);
    EXPECT_EQ(google->calendars()[1].title, QStringLiteral("Команда"));

    // The token form carries the verifier whose challenge went to the page.
    QByteArray tokenBody;
    for (const test::HttpRequest& request : server.requests())
        if (request.path() == "/token") tokenBody = request.body;
    EXPECT_TRUE(tokenBody.contains("code_verifier="));
    const QString challenge = query.queryItemValue(QStringLiteral("code_challenge"));
    const QString verifier =
        QUrlQuery(QString::fromUtf8(tokenBody)).queryItemValue(QStringLiteral("code_verifier"));
    // Hashing the verifier that was sent to /token must give the challenge that was sent to the
    // page; otherwise a real provider would refuse the exchange.
    EXPECT_EQ(LoopbackOAuth::challenge(verifier), challenge);

    // Of the day, only the timed event without a fraction; the second calendar answers 403.
    const QList<SystemEvent> events = test::runTask(google->events(QDate(2026, 12, 8).startOfDay()));
    // Of the three events listed, e2 has a date without a time and e3 starts at a fraction of a
    // second, which leaves e1.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].title, QStringLiteral("Созвон"));
    EXPECT_EQ(events[0].time, QStringLiteral("10:00"));
    EXPECT_EQ(events[0].guests, 2);
    // The event carries no end, so the sixty minutes are the length assumed for it.
    EXPECT_EQ(events[0].minutes, 60);
    EXPECT_EQ(events[0].call, QStringLiteral("Google Meet"));
    // A calendar that refuses its events doesn't turn the whole read into a failure.
    EXPECT_EQ(google->failure(), std::nullopt);
    bool sawEvents = false;
    for (const test::HttpRequest& request : server.requests())
        if (request.path().endsWith("/events")) {
            sawEvents = true;
            // Midnight of 8 December in Moscow is 21:00 UTC on the 7th.
            EXPECT_TRUE(request.query().contains("timeMin=2026-12-07T21%3A00%3A00Z"));
            EXPECT_TRUE(request.query().endsWith("singleEvents=true&orderBy=startTime"));
        }
    // Without this the loop above would pass even if no events had been asked for.
    EXPECT_TRUE(sawEvents);

    // Every calendar muted: nothing is read.
    google->toggle(QStringLiteral("anna@gmail.com"));
    google->toggle(QStringLiteral("team.x@group.calendar.google.com"));
    EXPECT_TRUE(test::runTask(google->events(QDate(2026, 12, 8).startOfDay())).isEmpty());

    google->disconnect();
    EXPECT_FALSE(google->connected());
    EXPECT_EQ(google->email(), QString());
    // Disconnecting clears the email and the token but keeps the calendar list, whereas
    // YandexCalendar empties its list.
    EXPECT_EQ(google->calendars().size(), 2);
    // The keychain forgets the token on a thread of its own.
    EXPECT_TRUE(test::waitUntil([&] { return !keychain->loadRefreshToken(); }));
}

TEST_F(GoogleCalendarTest, WithoutAClientOrWithARefusedCodeTheFailureSaysSo) {
    // The fixture's calendar goes first, so that two of them don't share the keychain and the
    // settings at once.
    google.reset();
    google = std::make_unique<GoogleCalendar>(GoogleCalendar::Client{
        keychain, {[this](const QUrl& url) { follow(url, "bad"); }, std::chrono::seconds(20)}, {}, {}});
    // The browser returns code=bad, which the handler answers with 400 and invalid_grant; that
    // word has to reach the failure text.
    google->connect();
    ASSERT_TRUE(test::waitUntil([&] { return !google->connecting(); }));
    EXPECT_EQ(google->failure(), QStringLiteral("Отказ: invalid_grant"));
    EXPECT_FALSE(google->connected());

    const auto defaults = UserDefaults::standard();
    // A client id of spaces alone counts as none.
    defaults->setValue(QStringLiteral("sorvel.proto.google.client"), QStringLiteral("   "));
    UserDefaults::sync(*defaults);
    google->connect();
    // Checked with no wait in between: a missing client id is refused inside connect() itself.
    EXPECT_FALSE(google->connecting());
    EXPECT_EQ(google->failure(), QStringLiteral("В этой сборке нет ключа приложения Google"));
}

TEST_F(GoogleCalendarTest, AnAnswerPastTheCapIsCutOffAsItArrivesAndTheSignInFails) {
    // The token endpoint's answer, then the calendar list's.
    for (const char* path : {"/token", "/calendar/v3/users/me/calendarList"}) {
        // A fresh stream for each round, since the one before has been closed.
        auto body = std::make_shared<test::HttpStream>();
        {
            const std::lock_guard<std::mutex> held(endless->lock);
            // Setting the path anew also gives /token its usual answer back, so the second round
            // gets through the exchange and meets the endless body at the calendar list.
            endless->path = path;
            endless->body = body;
        }
        google->connect();
        // The test feeds the body itself, and the count stays low only if the calendar closes the
        // connection instead of reading on.
        EXPECT_LT(test::feedUntilClosed(*body), 64) << path << ": the answer was read on past the cap";
        ASSERT_TRUE(test::waitUntil([&] { return !google->connecting(); })) << path;
        EXPECT_EQ(google->failure(), QStringLiteral("Сервер календаря прислал ответ больше 16 МБ")) << path;
        // Nothing of a cut answer is kept, not even the items that had already arrived.
        EXPECT_TRUE(google->calendars().isEmpty()) << path;
    }
}

TEST_F(GoogleCalendarTest, AnAccountOfMoreThanAHundredCalendarsGivesItsFirstHundred) {
    QByteArrayList items;
    for (int i = 0; i < 150; ++i)
        items.append(R"({"id":"c)" + QByteArray::number(i) + R"(@group.calendar.google.com"})");
    {
        const std::lock_guard<std::mutex> held(endless->lock);
        endless->calendarList = R"({"items":[)" + items.join(',') + "]}";
    }
    google->connect();
    ASSERT_TRUE(test::waitUntil([&] { return !google->connecting(); }));
    // Ids c0 to c149 are sent and the first hundred are kept in the order of the answer, so the
    // last one is c99.
    ASSERT_EQ(google->calendars().size(), RemoteCalendar::perAccount);
    EXPECT_EQ(google->calendars().first().id, QStringLiteral("c0@group.calendar.google.com"));
    EXPECT_EQ(google->calendars().last().id, QStringLiteral("c99@group.calendar.google.com"));
    const QStringList journal = test::withoutTimes(test::readLines(Trace::filePath()));
    EXPECT_EQ(journal.count(QStringLiteral(
                  "состояние · календари: у аккаунта Google больше 100 календарей - взяты первые 100")),
              1)
        << journal.join('\n').toStdString();
}
