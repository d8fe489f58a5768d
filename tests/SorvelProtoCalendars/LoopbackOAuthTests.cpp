/*
 * Checks LoopbackOAuth both as the listener that waits for a sign-in's redirect and as the sender
 * of token forms. authorize() passes its redirect address and state to the caller's function,
 * opens the address it gets back and waits; the tests then play the browser with plain GETs to
 * that redirect. The result lands in a shared Outcome as a value or an error, so a test can look
 * at it while the wait is still running.
 */
#include "SorvelProto/Tasks/LoopbackOAuth.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"

#include <QTcpSocket>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// What a browser gets from the redirect address: the raw answer of one GET.
QByteArray get(const QUrl& url) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
    // A listening port completes the connection before the listener accepts it, so this blocking
    // wait works without the event loop.
    EXPECT_TRUE(socket.waitForConnected(5000));
    // Removing scheme and authority leaves the path and query, such as "/?code=abc", which is what
    // a request line needs.
    socket.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                 " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    // Waiting through the event loop, not with a blocking read, lets a listener on this same
    // thread answer. The end is either a closed connection or the page's last tag.
    test::waitUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState || answer.endsWith("</html>");
    });
    return answer;
}

// What authorize() hands out during a sign-in: the address it opened, and the redirect and state
// it gave to the function that builds that address.
struct Browser {
    QUrl address;
    QString redirect;
    QString state;
};

} // namespace

TEST(LoopbackOAuthTest, VerifierChallengeAndPageAreWhatTheProviderExpects) {
    // The verifier is random, so a single draw could miss a forbidden character.
    for (int n = 0; n < 20; ++n) {
        const QString verifier = LoopbackOAuth::verifier();
        EXPECT_EQ(verifier.size(), 64);
        for (const QChar c : verifier)
            EXPECT_TRUE(c.isLetterOrNumber() || QStringLiteral("-._~").contains(c)) << verifier.toStdString();
        const QString challenge = LoopbackOAuth::challenge(verifier);
        // SHA-256 gives 32 bytes, or 256 bits; at six bits a character that makes 43 characters of
        // base64url without padding.
        EXPECT_EQ(challenge.size(), 43);
        EXPECT_FALSE(challenge.contains(QLatin1Char('=')) || challenge.contains(QLatin1Char('+')) ||
                     challenge.contains(QLatin1Char('/')));
    }
    // Bytes of 198 and more are drawn again; the rest pick by their remainder.
    QList<quint8> bytes{255, 198, 0, 65, 66, 197};
    int at = 0;
    // A verifier takes 64 accepted bytes and each pass over the six gives four, so the source has
    // to wrap round.
    const QString drawn = LoopbackOAuth::verifier([&] { return bytes[at++ % bytes.size()]; });
    // With 66 characters to pick from, 255 and 198 are dropped, 0 gives A, 65 gives ~, 66 leaves 0
    // and gives A, and 197 leaves 65 and gives ~. As 198 is three times 66, each character is
    // equally likely; the values above it would favour some.
    EXPECT_TRUE(drawn.startsWith(QStringLiteral("A~A~")));
    // RFC 7636, appendix B.
    EXPECT_EQ(LoopbackOAuth::challenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    EXPECT_EQ(LoopbackOAuth::page().size(), 373);
    EXPECT_EQ(LoopbackOAuth::state().size(), 43);
    // A space becomes %20 and not a plus, a real plus becomes %2B, and even the hyphen is escaped,
    // while Cyrillic letters go out as raw UTF-8.
    EXPECT_EQ(LoopbackOAuth::formBody({{"code", "4/0A b+c"}, {"name", "Жёлтый-1"}}),
              QByteArray("code=4%2F0A%20b%2Bc&name=") + QStringLiteral("Жёлтый").toUtf8() + "%2D1");
}

TEST(LoopbackOAuthTest, TheRedirectWithTheCodeAndTheStateEndsTheWait) {
    Browser browser;
    LoopbackOAuth oauth({[&](const QUrl& url) { browser.address = url; }, std::chrono::seconds(30)});
    auto grant = std::make_shared<test::Outcome<LoopbackOAuth::Grant>>();
    auto running = test::capture(oauth.authorize([&](const QString& redirect, const QString& state) {
        browser.redirect = redirect;
        browser.state = state;
        return std::optional<QUrl>(
            QUrl(QStringLiteral("https://accounts.example/o?redirect_uri=") + redirect));
    }),
                                 grant);
    // No wait comes before this: authorize() has built and opened the address by the time
    // capture() returns.
    ASSERT_TRUE(browser.address.isValid());
    EXPECT_EQ(browser.redirect, QStringLiteral("http://127.0.0.1:%1").arg(oauth.port()));

    // The icon, then a page with a foreign state: both answered, neither ends the wait.
    QUrl icon(browser.redirect + QStringLiteral("/favicon.ico"));
    EXPECT_EQ(get(icon), LoopbackOAuth::page());
    QUrl foreign(browser.redirect + QStringLiteral("/?code=evil&state=other"));
    EXPECT_EQ(get(foreign), LoopbackOAuth::page());
    // Gives a wait that wrongly ended time to show itself.
    test::spin(std::chrono::milliseconds(100));
    EXPECT_FALSE(grant->done);

    // The unknown scope parameter between code and state must not disturb the reading.
    QUrl back(browser.redirect + QStringLiteral("/?code=abc&scope=x&state=") + browser.state);
    EXPECT_EQ(get(back), LoopbackOAuth::page());
    ASSERT_TRUE(test::waitUntil([&] { return grant->done; }));
    ASSERT_TRUE(grant->value);
    EXPECT_EQ(grant->value->code, QStringLiteral("abc"));
    // The redirect travels with the code because the token request has to repeat it.
    EXPECT_EQ(grant->value->redirect, browser.redirect);
    oauth.stop();
    EXPECT_FALSE(oauth.listening());
}

TEST(LoopbackOAuthTest, ARefusalATimeOutAndAStopEachEndTheWait) {
    // query is what the browser brings back: null for no visit at all, "stop" for a call of
    // stop(). In the first case a code stands beside the error, and the error has to win.
    const struct {
        const char* query;
        const char* text;
    } cases[] = {
        {"error=access_denied&code=abc", "access_denied"}, {nullptr, "timeout"}, {"stop", "timeout"}};
    for (const auto& item : cases) {
        Browser browser;
        // The wait is only 300 ms, so the case without a visit runs out quickly.
        LoopbackOAuth oauth(
            {[&](const QUrl& url) { browser.address = url; }, std::chrono::milliseconds(300)});
        auto grant = std::make_shared<test::Outcome<LoopbackOAuth::Grant>>();
        auto running = test::capture(oauth.authorize([&](const QString& redirect, const QString& state) {
            browser.redirect = redirect;
            browser.state = state;
            return std::optional<QUrl>(QUrl(QStringLiteral("https://accounts.example/o")));
        }),
                                     grant);
        if (item.query && QByteArray(item.query) == "stop")
            oauth.stop();
        else if (item.query)
            get(QUrl(browser.redirect + QStringLiteral("/?") + QString::fromLatin1(item.query) +
                     QStringLiteral("&state=") + browser.state));
        ASSERT_TRUE(test::waitUntil([&] { return grant->done; })) << item.text;
        // Fatal, because rethrowing a null exception_ptr is undefined behaviour.
        ASSERT_TRUE(grant->error);
        try {
            std::rethrow_exception(grant->error);
        } catch (const LoopbackOAuth::Failure& failure) {
            EXPECT_EQ(failure.text(), QString::fromLatin1(item.text));
        }
    }
}

TEST(LoopbackOAuthTest, TokenFormsAnswerTheirObjectOrTheProvidersWords) {
    test::LoopbackHttpServer server;
    // A null failure means that the call must return. So a 200 that isn't JSON gives an empty
    // object, while a 400 fails with error_description, else error, else the bare status.
    const struct {
        int status;
        const char* body;
        const char* failure;
    } cases[] = {{200, "{\"access_token\":\"t\"}", nullptr},
                 {200, "not json", nullptr},
                 {400, "{\"error\":\"invalid_grant\"}", "invalid_grant"},
                 {400, "{\"error\":\"x\",\"error_description\":\"Bad code\"}", "Bad code"},
                 {400, "not json", "код 400"}};
    for (const auto& item : cases) {
        server.enqueue(test::HttpResponse::text(item.body, item.status, "application/json"));
        try {
            const QJsonObject answer = test::runTask(LoopbackOAuth::form(
                server.url(QStringLiteral("/token")), {{"grant_type", "authorization_code"}}));
            // Reached only when form() didn't throw, so a case that expects a failure is caught
            // here.
            EXPECT_EQ(item.failure, nullptr) << item.body;
            EXPECT_EQ(answer.value(QStringLiteral("access_token")).toString(),
                      QByteArray(item.body).startsWith('{') ? QStringLiteral("t") : QString());
        } catch (const LoopbackOAuth::Failure& failure) {
            ASSERT_NE(item.failure, nullptr);
            EXPECT_EQ(failure.text(), QString::fromUtf8(item.failure));
        }
    }
    const test::HttpRequest request = server.requests()[0];
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // The value's underscore is escaped, the one in the name is not.
    EXPECT_EQ(request.body, QByteArray("grant_type=authorization%5Fcode"));
}
