// The connections store with the application's own client against the real development server in
// a temporary home: a key written into Codex's file and used, a broken Cursor file that withdraws
// the key, a revoke, and the browser's way in with the URL handlers recorded.
#include "../Account/AccountTestSupport.h"
#include "../SorvelDevServer/DevServerSignIn.h"
#include "Connections/Assistant.h"
#include "Connections/Connections.h"
#include "Settings/SettingsState.h"
#include "Services/AppActivation.h"
#include "RootState/AppState.h"
#include "RootState/RootStateWiring.h"
#include "Services/TransientNotice.h"
#include "SorvelStorage/SorvelStorage.h"
#include "support/LoopbackHttpServer.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gtest/gtest.h>
#include <mutex>

namespace sorvel::test {
namespace {

using proto::AppPhase;
using proto::Assistant;
using proto::AuthState;
using proto::Connections;

// Stands in for the browser: every URL it is given is kept.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Kept in the order of opening; a case that goes through several links clears it between them.
    QList<QUrl> opened;

public Q_SLOTS:
    // QDesktopServices calls this by the name given to setUrlHandler, so it has to stay a slot
    // called "open" that takes a QUrl. Renaming it breaks no build, only the recording.
    void open(const QUrl& url) { opened.append(url); }
};

// A file that is missing or can't be opened reads as empty. Comparing with QByteArray() thus holds
// both for an emptied file and for a removed one.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The request the browser or the outside assistant would send; the reply's status.
int send(const QByteArray& method, const QUrl& url, const QMap<QString, QString>& headers = {},
         const QByteArray& body = {}) {
    // Each call has its own manager, so no cookie or connection carries over from one request to
    // the next, and what the server answers depends on the headers given here.
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    // The reply finishes through the event loop, so the wait has to keep it running.
    waitUntil([&] { return reply->isFinished(); });
    // A reply without an HTTP status, such as a refused connection, gives 0 and so matches none of
    // the expected codes.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

// Stands between the store and the desktop: links go to the recorder and notices to a list. The
// store, its services and the sign-in phase are shared by the whole process, so TearDown puts them
// back for the next case.
class ConnectionsStoreTest : public HomeTest {
protected:
    void SetUp() override {
        // "file" is taken over as well, so that a file link let through by mistake is recorded
        // here and fails the case instead of reaching the desktop.
        for (const char* scheme : {"https", "http", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
        proto::TransientNotice::setSink([this](const QString& text) { notices.append(text); });
    }

    void TearDown() override {
        for (const char* scheme : {"https", "http", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        AuthState::shared().setPhase(AppPhase::signedOut());
        // The sink holds this fixture, which is gone after the case, so it must be replaced before
        // then.
        proto::TransientNotice::setSink({});
        proto::ConnectionsServices::current() = proto::ConnectionsServices::live();
        Connections::shared().forgetAccount();
    }

    // The store is at rest when no work is running, no assistant is busy and no list is loading.
    // Waiting on this right after connect() works because the assistant is marked busy before
    // connect() returns; otherwise the wait could end before the work began.
    static bool settled() {
        const Connections& store = Connections::shared();
        return store.running() == 0 && store.busy().empty() && !store.loading();
    }

    UrlRecorder browser;
    QStringList notices;
    const QString name = storage::SorvelStorage::current().mcpServerName();
};

class ConnectionsServerTest : public ConnectionsStoreTest {
protected:
    void SetUp() override {
        // The page's reload reads the route as the application lets it; the notices stay the test's.
        proto::RootStateWiring::install();
        ConnectionsStoreTest::SetUp();
        // The order matters: the server runs before the client is wired to its address, the
        // services are replaced before anything uses them, and signing up comes last because it
        // needs both the server and the wiring.
        server.start();
        wiring.emplace(server.baseURL(), tokenFileUnder(home));
        wiring->install();
        proto::ConnectionsServices& services = proto::ConnectionsServices::current();
        services.client = [client = wiring->client] { return client; };
        // A fixed name makes the client name predictable: Codex is listed as "Codex · рабочий
        // ноутбук" on whatever machine this runs.
        services.computerName = [] { return QStringLiteral("рабочий ноутбук"); };
        ASSERT_NO_FATAL_FAILURE(signUpAndInOnDevServer(*wiring, server, QStringLiteral("vera@example.ru")));
    }

    // A failed ASSERT returns from this helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void load() {
        Connections::shared().load();
        ASSERT_TRUE(waitUntil(settled));
        ASSERT_FALSE(Connections::shared().failure()) << Connections::shared().failureText().toStdString();
    }

    QString at(const char* relative) const {
        return home.path() + QLatin1Char('/') + QLatin1String(relative);
    }

    // Declared before wiring and so destroyed after it: the client goes away while its server is
    // still there.
    DevServerProcess server{home.path() + QStringLiteral("/dev-server")};
    std::optional<AccountWiring> wiring;
};

TEST_F(ConnectionsServerTest, CodexGetsAKeyInItsFileThatCountsCallsUntilItIsRevoked) {
    ASSERT_NO_FATAL_FAILURE(load());
    Connections& store = Connections::shared();
    EXPECT_EQ(store.content(), "empty");
    EXPECT_EQ(store.endpoint(), server.url(QStringLiteral("/mcp")).toString());

    // The second call comes while the first is still under way and has to be dropped, or the
    // server would issue two keys.
    store.connect(Assistant::codex);
    store.connect(Assistant::codex);
    EXPECT_TRUE(store.busy().contains(Assistant::codex));
    ASSERT_TRUE(waitUntil(settled));
    ASSERT_EQ(store.items().size(), 1) << "a second press while connecting asks for nothing";
    EXPECT_EQ(notices.value(0), proto::Assistants::connectedNotice(Assistant::codex, name));
    const std::optional<proto::ConnectionItem> key = store.key(Assistant::codex);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->clientName, "Codex · рабочий ноутбук");
    EXPECT_EQ(key->device, Connections::deviceID());

    const QString config = bytesOf(at(".codex/config.toml"));
    // The anchors make this the whole file, not just a part of it. Name and endpoint are escaped
    // because the address has dots in it, and the one capture is the issued key, used below as
    // Codex would use it.
    const QRegularExpression section(
        QStringLiteral("^\\[mcp_servers\\.%1\\]\nurl = \"%2\"\nhttp_headers = \\{ "
                       "Authorization = \"Bearer (sk-dev-[0-9a-f]+)\" \\}\n$")
            .arg(QRegularExpression::escape(name), QRegularExpression::escape(store.endpoint())));
    const QRegularExpressionMatch written = section.match(config);
    ASSERT_TRUE(written.hasMatch()) << config.toStdString();
    EXPECT_TRUE(journalLines().contains(
        QStringLiteral("действие · подключения: ключ выдан для codex, записан в config.toml")))
        << journalLines().join('\n').toStdString();

    // Codex calls the memory server with what its file says.
    const QMap<QString, QString> headers{
        {QStringLiteral("Authorization"), QStringLiteral("Bearer ") + written.captured(1)}};
    EXPECT_EQ(
        send("POST", QUrl(store.endpoint()), headers, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"),
        200);
    // An unknown key is turned away and leaves no mark on the real one, whose count is still 1
    // after the next load.
    EXPECT_EQ(send("POST", QUrl(store.endpoint()),
                   {{QStringLiteral("Authorization"), QStringLiteral("Bearer nope")}}),
              401);
    // The calls went straight to the server, past the store, so their count and time arrive only
    // with a new list.
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_EQ(store.items().size(), 1);
    EXPECT_EQ(store.items()[0].toolCalls, 1);
    EXPECT_TRUE(store.items()[0].lastToolAt);

    store.revoke(*store.key(Assistant::codex));
    ASSERT_TRUE(waitUntil(settled));
    // The store drops the row at once. The server keeps it, so the load further down brings it
    // back with revokedAt set, and the page still says "empty" because no item is active.
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_EQ(notices.last(), "Отключено: Codex · рабочий ноутбук. Память осталась на месте");
    EXPECT_EQ(bytesOf(at(".codex/config.toml")), QByteArray()) << "only our table was in the file";
    EXPECT_EQ(send("POST", QUrl(store.endpoint()), headers, "{}"), 401)
        << "a revoked key no longer opens the memory";
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_EQ(store.items().size(), 1);
    EXPECT_TRUE(store.items()[0].revokedAt);
    EXPECT_EQ(store.content(), "empty");
}

TEST_F(ConnectionsServerTest, ABrokenCursorFileWithdrawsTheNewKeyAndStaysAsItWas) {
    ASSERT_NO_FATAL_FAILURE(load());
    QDir().mkpath(at(".cursor"));
    QFile broken(at(".cursor/mcp.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Valid JSON, but an array where settings need an object, so the edit is refused after the key
    // has already been issued.
    broken.write("[1,2]");
    broken.close();

    Connections& store = Connections::shared();
    store.connect(Assistant::cursor);
    ASSERT_TRUE(waitUntil(settled));
    // The whole list is compared, so a notice of success next to the failure would be caught too.
    EXPECT_EQ(
        notices,
        QStringList{"Не удалось подключить Cursor: файл mcp.json не похож на настройки, ничего не трогаю"});
    EXPECT_TRUE(journalLines().contains(QStringLiteral("ОТКАЗ · подключения: cursor не подключился - файл "
                                                       "mcp.json не похож на настройки, ничего не трогаю")));
    EXPECT_EQ(bytesOf(at(".cursor/mcp.json")), "[1,2]");
    // A refused edit leaves no backup behind either.
    EXPECT_FALSE(QFile::exists(at(".cursor/mcp.json.sorvel-backup")));
    EXPECT_TRUE(store.items().isEmpty());
    // The server issued it and was told to take it back.
    ASSERT_NO_FATAL_FAILURE(load());
    // The revoked row shows the order of the steps: the key was issued, the file refused it, and
    // the key was withdrawn. Had the file been checked first, there would be no row at all.
    ASSERT_EQ(store.items().size(), 1);
    EXPECT_EQ(store.items()[0].clientID, "key:cursor");
    EXPECT_TRUE(store.items()[0].revokedAt);
}

TEST_F(ConnectionsServerTest, TheBrowserIsLetInAndTheConnectionShowsUpOnTheNextLoad) {
    ASSERT_NO_FATAL_FAILURE(load());
    Connections& store = Connections::shared();
    // ChatGPT is connected through a browser link, not through a key in a file.
    store.connect(Assistant::chatGPT);
    ASSERT_TRUE(waitUntil(settled));
    ASSERT_EQ(browser.opened.size(), 1) << notices.join('\n').toStdString();
    const QUrl link = browser.opened[0];
    EXPECT_EQ(link.host(), "127.0.0.1");
    EXPECT_TRUE(link.path().startsWith(QStringLiteral("/mcp/link/")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), store.endpoint());
    EXPECT_EQ(notices.value(0), proto::Assistants::connectedNotice(Assistant::chatGPT, name));
    // Opening the link connects nothing yet; the connection appears after the link is visited and
    // the list is loaded again.
    EXPECT_TRUE(store.items().isEmpty());

    EXPECT_EQ(send("GET", link), 200);
    EXPECT_EQ(send("GET", link), 404) << "a link lets one browser in";
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_EQ(store.active().size(), 1);
    EXPECT_EQ(store.active()[0].kind, "browser");
    // The active connection is of kind "browser", and a key is looked up separately, so ChatGPT
    // has none.
    EXPECT_FALSE(store.key(Assistant::chatGPT));
}

// Coming back to the application asks again only while the connections page is open.
TEST_F(ConnectionsServerTest, ActivationReloadsOnlyOnTheOpenConnectionsPage) {
    Connections& store = Connections::shared();
    proto::AppState::shared().setRoute(proto::Route::settings);
    proto::SettingsState::shared().setSection(QStringLiteral("data"));
    Q_EMIT proto::AppActivation::shared().activated();
    // Gives a reload started by mistake the chance to run, so that the check below doesn't pass
    // merely for being early.
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil(settled));
    EXPECT_FALSE(store.loaded());

    proto::SettingsState::shared().setSection(QStringLiteral("connections"));
    Q_EMIT proto::AppActivation::shared().activated();
    // A settled store is not enough here, since it is also settled before the reload starts;
    // loaded() tells the two apart.
    ASSERT_TRUE(waitUntil([&] { return store.loaded() && settled(); }));
    proto::AppState::shared().setRoute(proto::Route::library);
}

// Signing out empties the account's part of the store and nothing else: the key stays in the
// assistant's file and valid on the server.
TEST_F(ConnectionsServerTest, SignOutForgetsTheListButLeavesTheKeyInItsFile) {
    // Signing out reaches the store through this hook. It is cleared again only after the sign-out
    // has finished, or the list might not be forgotten.
    proto::AccountHooks::shared().forgetConnections = [] { Connections::shared().forgetAccount(); };
    ASSERT_NO_FATAL_FAILURE(load());
    Connections& store = Connections::shared();
    store.connect(Assistant::codex);
    ASSERT_TRUE(waitUntil(settled));
    ASSERT_EQ(store.items().size(), 1);
    const std::optional<QDateTime> checked = store.checkedAt();

    AuthState::shared().signOut();
    ASSERT_TRUE(waitUntil([] { return !AuthState::shared().busy(); }));
    proto::AccountHooks::shared() = {};
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_TRUE(store.endpoint().isEmpty());
    EXPECT_FALSE(store.loaded());
    // The time of the last check outlives the account's data.
    EXPECT_EQ(store.checkedAt(), checked);
    EXPECT_TRUE(bytesOf(at(".codex/config.toml")).contains("Bearer sk-dev-"));
    store.load();
    EXPECT_FALSE(store.loading()) << "nothing is asked while signed out";
}

// The rule on links, through the store: the server's address is opened only as a web address.
class ConnectionsLinkTest : public ConnectionsStoreTest {
protected:
    void SetUp() override {
        ConnectionsStoreTest::SetUp();
        wiring.emplace(double_.url(QStringLiteral("/v4/api")), tokenFileUnder(home));
        // The usage poll that follows the entry into work asks this double too, never an earlier
        // case's server that is gone: its failed renewal would end this session.
        wiring->install();
        // Everything but the link request gets 404, the usage poll included. The link is put into
        // the JSON unescaped, so a test link can't contain quotes or backslashes.
        double_.setHandler([this](const HttpRequest& request) {
            if (!request.target.endsWith("/auth/browser-link")) return HttpResponse::empty(404);
            const std::lock_guard lock(linkMutex);
            return HttpResponse::json(R"({"url": ")" + link + R"(", "expires_in": 600})");
        });
        // The token is in place before the phase changes, because entering work starts requests
        // that carry it.
        api::test::await(wiring->accessTokens->setAccessToken(QStringLiteral("token")));
        proto::ConnectionsServices::current().client = [client = wiring->client] { return client; };
        AuthState::shared().setPhase(AppPhase::working());
    }

    // To be called before connect(), which asks for the link; the lock is shared with the handler
    // that reads it.
    void serveLink(const QByteArray& url) {
        const std::lock_guard lock(linkMutex);
        link = url;
    }

    // The lock and the link are declared before the server double, so they outlive the handler
    // that uses them.
    std::mutex linkMutex;
    QByteArray link;
    LoopbackHttpServer double_;
    std::optional<AccountWiring> wiring;
};

TEST_F(ConnectionsLinkTest, AFileLinkIsNeverOpened) {
    const std::vector<std::pair<QByteArray, bool>> links{
        {"https://sorvel.example/mcp/link/abc", true},
        {"file:///etc/passwd", false},
        {"sorvel-x://run", false},
    };
    // Recorder and notices are emptied for each link, so the counts below belong to one attempt.
    for (const auto& [url, opens] : links) {
        SCOPED_TRACE(url.toStdString());
        browser.opened.clear();
        notices.clear();
        serveLink(url);
        Connections::shared().connect(Assistant::claudeDesktop);
        ASSERT_TRUE(waitUntil(settled));
        EXPECT_EQ(browser.opened.size(), opens ? 1 : 0);
        if (!opens) {
            // The refusal is raised as a transport error, hence the words about the connection in
            // front of the actual reason.
            EXPECT_EQ(notices,
                      QStringList{"Не удалось открыть вход для Claude Desktop: нет связи с сервером: сервер "
                                  "прислал странную ссылку"});
        }
    }
    QList<HttpRequest> asked = double_.requests();
    // The usage poll asks the same double at times of its own, so only link requests are counted.
    asked.removeIf([](const HttpRequest& request) { return !request.target.endsWith("/auth/browser-link"); });
    // One request per link: the refused addresses were fetched too, and turned down only after the
    // answer was read.
    ASSERT_EQ(asked.size(), qsizetype(links.size()));
    EXPECT_EQ(asked.last().body, R"({"next":"/mcp/ready"})");
}

} // namespace
} // namespace sorvel::test

#include "ConnectionsServerTests.moc"
