// The memory bank and the memory list with the application's own client against the real
// development server: additions, the queue on the manual clock, forgetting, account changes,
// adoption of a source by title and words, and the export.
#include "../Account/AccountTestSupport.h"
#include "../SorvelDevServer/DevServerProcess.h"
#include "Account/ServerLimits.h"
#include "Library/Library.h"
#include "Memory/MemoryBank.h"
#include "Memory/MemoryEnvelope.h"
#include "Memory/MemoryGateWindow.h"
#include "Memory/MemoryList.h"
#include "Memory/MemoryServices.h"
#include "Services/TransientNotice.h"
#include "SorvelAPI/APIClientChatBackend.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/LibraryTask.h"
#include "support/ManualClock.h"

#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace sorvel::test {
namespace {

using proto::AppPhase;
using proto::AuthState;
using proto::Library;
using proto::MemoryBank;
using proto::MemoryList;

const QString longNote = QStringLiteral("Сборка почти готова. Выпуск в пятницу. Заметки к выпуску пишет Борис.");

class MemoryServerTest : public HomeTest {
protected:
    void SetUp() override {
        server.start();
        wiring.emplace(server.baseURL(), tokenFileUnder(home));
        wiring->install();
        proto::ServerLimits::setClock(manual.clock());
        proto::MemoryServices& services = proto::MemoryServices::current();
        services.client = [client = wiring->client] { return client; };
        services.clock = manual.clock();
        services.chooseSaveFile = [this](QString name, QString title) -> QCoro::Task<std::optional<QString>> {
            asked.append(name + QLatin1Char('|') + title);
            co_return savePath;
        };
        proto::AccountHooks& hooks = proto::AccountHooks::shared();
        hooks.forgetMemoryBank = [] { MemoryBank::shared().forgetAccount(); };
        hooks.forgetMemoryList = [] { MemoryList::shared().forgetAccount(); };
        hooks.loadMemoryList = [] { MemoryList::shared().load(); };
        proto::TransientNotice::setSink([this](const QString& text) { notices.append(text); });
        Library::shared().hideIntroduction();
    }

    void TearDown() override {
        // The next test's sign-in enters the working phase afresh.
        AuthState::shared().setPhase(AppPhase::signedOut());
        proto::TransientNotice::setSink({});
        proto::AccountHooks::shared() = {};
        proto::MemoryServices::current() = proto::MemoryServices::live();
        MemoryBank::shared().forgetAccount();
        MemoryList::shared().forgetAccount();
    }

    void signUpAndIn(const QString& email) {
        const QString password = QStringLiteral("long-enough-2");
        const auto accepted = api::test::await(wiring->auth.registerAccount(email, password, true));
        api::test::await(wiring->auth.verifyEmail(accepted.verificationHandle,
                                                  server.waitForCode(email, QStringLiteral("sign-up"))));
        AuthState& state = AuthState::shared();
        state.setEmail(email);
        state.setPassword(password);
        state.signIn(true, true);
        ASSERT_TRUE(waitUntil([&] { return !state.busy() && state.phase() == AppPhase::working(); }))
            << server.console().toStdString();
        ASSERT_TRUE(waitUntil([] { return MemoryList::shared().loaded() && !MemoryBank::shared().reconciling(); }));
    }

    void signOut() {
        AuthState::shared().signOut();
        ASSERT_TRUE(waitUntil([] { return !AuthState::shared().busy(); }));
    }

    static void explained(bool yes) {
        const auto settings = UserDefaults::standard();
        settings->setValue(MemoryBank::explainedKey, yes);
        UserDefaults::sync(*settings);
    }

    // Polls on the manual clock until the key has left the queue (the server's steps are real
    // seconds).
    bool pollUntilDone(const QString& key) {
        MemoryBank& bank = MemoryBank::shared();
        return waitUntil(
            [&] {
                if (!bank.queue(key)) return true;
                if (manual.pendingSleeps() > 0) manual.advance(std::chrono::seconds(10));
                return false;
            },
            std::chrono::seconds(30));
    }

    int recording(const QString& title, const QStringList& lines) {
        QList<proto::Turn> turns;
        for (const QString& line : lines)
            turns.append({proto::freshID(), proto::Voice::me(), proto::Voice::me().name, std::nullopt, line,
                          QStringLiteral("00:01")});
        Library& library = Library::shared();
        const int id = sorvel::test::written(library.beginProcessing(
            proto::ProcessingIdentity::recording(QUuid::createUuid().toString()), title,
            QDateTime::currentDateTime(), 30, QString(), QStringLiteral("linux"), {}, {}));
        const QUuid attempt = *library.processingState(id)->attemptID;
        proto::RecordProcessingState state = *library.processingState(id);
        state.phase = proto::ProcessingPhase::transcribing;
        sorvel::test::written(library.updateProcessing(state, id, attempt));
        state.phase = proto::ProcessingPhase::finalizing;
        state.progress = 1;
        sorvel::test::written(library.updateProcessing(state, id, attempt));
        sorvel::test::written(library.completeProcessing(id, attempt, turns, {}));
        return id;
    }

    int requestsTo(const QString& line) { return int(server.console().count(line)); }

    QString dataDirectory = home.path() + QStringLiteral("/dev-server");
    DevServerProcess server{dataDirectory};
    std::optional<AccountWiring> wiring;
    ManualClock manual;
    QStringList notices;
    QStringList asked;
    std::optional<QString> savePath;
};

// Forty characters are refused before anything is sent; forty-one go, wait in the queue, and
// come out with the server's fact count, read through the chip's and the badge's words.
TEST_F(MemoryServerTest, ANoteGoesThroughTheQueueToItsFacts) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("olga@example.ru")));
    explained(true);
    MemoryBank& bank = MemoryBank::shared();
    const QString forty(40, QChar(u'я'));
    bank.toggle(QStringLiteral("note:/n/short.md"), QStringLiteral("Коротко"), [&] { return QStringLiteral("  ") + forty; },
                std::nullopt);
    EXPECT_EQ(notices.last(), QStringLiteral("Здесь слишком мало текста, чтобы его запоминать"));
    EXPECT_FALSE(bank.isBusy(QStringLiteral("note:/n/short.md")));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /v4/api/memory/remember")), 0);

    const QString key = QStringLiteral("note:/n/Релиз.md");
    bank.toggle(key, QStringLiteral("Релиз"), [] { return longNote; }, std::nullopt);
    EXPECT_TRUE(bank.isBusy(key));
    EXPECT_EQ(bank.chipLabel(key), QStringLiteral("В ПАМЯТЬ AI"));
    EXPECT_TRUE(bank.chipSpinning(key));
    ASSERT_TRUE(waitUntil([&] { return !bank.isBusy(key); }));
    ASSERT_TRUE(bank.queue(key)) << notices.join(" / ").toStdString();
    EXPECT_EQ(bank.chipLabel(key), QStringLiteral("В ОЧЕРЕДИ"));
    EXPECT_EQ(notices.last(), QStringLiteral("Положил в память: Релиз. Разбираю, на длинный созвон уйдёт несколько минут"));
    EXPECT_TRUE(bank.polling());

    ASSERT_TRUE(pollUntilDone(key));
    EXPECT_EQ(bank.status(key), proto::MemoryRowStatus{3});
    EXPECT_EQ(bank.badgeText(key), QStringLiteral("3 факта"));
    EXPECT_EQ(bank.chipLabel(key), QStringLiteral("В ПАМЯТИ AI"));
    EXPECT_TRUE(bank.chipSettled(key));
    EXPECT_EQ(notices.last(), QStringLiteral("В памяти: Релиз · 3 факта"));
    ASSERT_TRUE(waitUntil([&] { return !bank.polling(); }));
}

// A forget the server never confirms puts the entry back, and the chip with it.
TEST_F(MemoryServerTest, AForgetWithTheServerDownGivesTheChipBack) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("olga@example.ru")));
    explained(true);
    MemoryBank& bank = MemoryBank::shared();
    const QString key = QStringLiteral("note:/n/Релиз.md");
    bank.toggle(key, QStringLiteral("Релиз"), [] { return longNote; }, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !bank.isBusy(key) && bank.has(key); }));
    ASSERT_TRUE(pollUntilDone(key));

    server.stop();
    bank.toggle(key, QStringLiteral("Релиз"), [] { return QString(); }, std::nullopt);
    EXPECT_FALSE(bank.has(key)) << "out at once";
    EXPECT_EQ(bank.chipLabel(key), QStringLiteral("В ПАМЯТЬ AI"));
    EXPECT_EQ(notices.last(), QStringLiteral("Убрано из памяти: Релиз"));
    ASSERT_TRUE(waitUntil([&] { return bank.has(key); }));
    EXPECT_EQ(bank.chipLabel(key), QStringLiteral("В ПАМЯТИ AI"));
    EXPECT_EQ(notices.last(), QStringLiteral("Сервер не подтвердил удаление «Релиз» - попробуй ещё раз"));
}

// Without a window to show it in, the first addition explains nothing and adds nothing.
TEST_F(MemoryServerTest, TheFirstAdditionWaitsForTheGate) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("olga@example.ru")));
    explained(false);
    MemoryBank& bank = MemoryBank::shared();
    proto::MemoryGateWindow& gate = proto::MemoryGateWindow::shared();
    int asks = 0;
    const auto text = [&] {
        ++asks;
        return longNote;
    };
    bank.toggle(QStringLiteral("note:/n/a.md"), QStringLiteral("А"), text, std::nullopt);
    EXPECT_FALSE(gate.isOpen());
    EXPECT_TRUE(journalLines().join('\n').contains(QStringLiteral("память: некуда показать объяснение - окна не нашлось")));

    gate.attach();
    bank.toggle(QStringLiteral("note:/n/a.md"), QStringLiteral("А"), text, std::nullopt);
    ASSERT_TRUE(gate.isOpen());
    EXPECT_EQ(gate.title(), QStringLiteral("А"));
    bank.toggle(QStringLiteral("note:/n/b.md"), QStringLiteral("Б"), text, std::nullopt);
    EXPECT_EQ(gate.title(), QStringLiteral("А")) << "a second gate is dropped";
    gate.later();
    EXPECT_EQ(asks, 0);
    EXPECT_FALSE(UserDefaults::standard()->value(MemoryBank::explainedKey).toBool());

    bank.toggle(QStringLiteral("note:/n/a.md"), QStringLiteral("А"), text, std::nullopt);
    gate.confirm();
    EXPECT_EQ(asks, 1) << "the text is taken when the user confirms";
    EXPECT_TRUE(UserDefaults::standard()->value(MemoryBank::explainedKey).toBool());
    ASSERT_TRUE(waitUntil([&] { return bank.has(QStringLiteral("note:/n/a.md")); }));
    gate.detach();
}

// The links a record's source was kept under belong to the account that made them: the next
// account, whose own source has the same number on its server, never sees them.
TEST_F(MemoryServerTest, AnotherAccountNeverTrustsThePreviousOnesLinks) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("olga@example.ru")));
    explained(true);
    MemoryBank& bank = MemoryBank::shared();
    const int item = recording(QStringLiteral("Планёрка"), {longNote});
    const QString key = QStringLiteral("record:%1").arg(item);
    bank.toggle(key, QStringLiteral("Планёрка"), [] { return QString(); }, item);
    ASSERT_TRUE(waitUntil([&] { return !bank.isBusy(key) && bank.has(key); }));
    ASSERT_EQ(bank.sourceLinks().size(), 1);
    const qint64 olgaSource = bank.sourceLinks().begin().value();

    ASSERT_NO_FATAL_FAILURE(signOut());
    EXPECT_FALSE(bank.has(key));
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("boris@example.ru")));
    bank.toggle(QStringLiteral("note:/b.md"), QStringLiteral("Заметка Бориса"),
                [] { return QStringLiteral("Совсем другой текст про отпуск, который Борис взял в августе."); },
                std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return bank.has(QStringLiteral("note:/b.md")); }));
    EXPECT_EQ(bank.entry(QStringLiteral("note:/b.md"))->sourceID, olgaSource) << "the same number on his server";
    MemoryList::shared().load();
    ASSERT_TRUE(waitUntil([] { return !MemoryList::shared().loading() && !MemoryBank::shared().reconciling(); }));
    ASSERT_EQ(MemoryList::shared().items().size(), 1);
    EXPECT_FALSE(bank.has(key)) << "no chip shows Olga's link";
    EXPECT_EQ(bank.chipLabel(key), QStringLiteral("В ПАМЯТЬ AI"));
    EXPECT_TRUE(bank.sourceLinks().isEmpty());

    // Her own return finds her link again.
    ASSERT_NO_FATAL_FAILURE(signOut());
    AuthState& state = AuthState::shared();
    state.setEmail(QStringLiteral("olga@example.ru"));
    state.setPassword(QStringLiteral("long-enough-2"));
    state.signIn(true, true);
    ASSERT_TRUE(waitUntil([&] { return state.phase() == AppPhase::working() && MemoryList::shared().loaded(); }));
    ASSERT_TRUE(waitUntil([&] { return !bank.reconciling() && bank.has(key); }));
}

// A recording whose link is missing is adopted by the source of its exact title and words; one
// of the same title with other words is not.
TEST_F(MemoryServerTest, ReconciliationAdoptsASourceByTitleAndWords) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("olga@example.ru")));
    const int same = recording(QStringLiteral("Ретро"), {QStringLiteral("Что прошло хорошо: релиз вовремя и без багов.")});
    const int other = recording(QStringLiteral("Ретро "), {QStringLiteral("Совсем другой разговор о бюджете на квартал.")});
    const int untitled = recording(QStringLiteral("  "), {QStringLiteral("Разговор без названия о найме двух дизайнеров.")});
    const auto remember = [&](const QString& title, const QString& text) {
        const proto::MemoryRememberRequest request{title, text, QStringLiteral("record:999"), {}};
        return api::test::await(wiring->client.send(proto::MemoryEndpoints::remember(request))).sourceID;
    };
    const auto sameText = proto::MemoryEnvelope::build(same, Library::shared().turns(same)).text;
    const auto untitledText = proto::MemoryEnvelope::build(untitled, Library::shared().turns(untitled)).text;
    const auto sameSource = remember(QStringLiteral("Ретро"), QStringLiteral("  ") + sameText + QStringLiteral("\n"));
    remember(QStringLiteral("Ретро"), QStringLiteral("Ты: Совсем другой разговор о бюджете на год."));
    const auto untitledSource = remember(QStringLiteral("Без названия"), untitledText);

    MemoryList::shared().load();
    ASSERT_TRUE(waitUntil([] { return !MemoryList::shared().loading() && !MemoryBank::shared().reconciling(); }));
    MemoryBank& bank = MemoryBank::shared();
    ASSERT_TRUE(bank.has(QStringLiteral("record:%1").arg(same)));
    EXPECT_EQ(bank.entry(QStringLiteral("record:%1").arg(same))->sourceID, sameSource);
    EXPECT_FALSE(bank.has(QStringLiteral("record:%1").arg(other)));
    ASSERT_TRUE(bank.has(QStringLiteral("record:%1").arg(untitled)));
    EXPECT_EQ(bank.entry(QStringLiteral("record:%1").arg(untitled))->sourceID, untitledSource);
    EXPECT_EQ(bank.sourceLinks().size(), 2);
}

// The list shows the account's sources, forgets one only once the server confirms, and saves
// the export through a save file, so a write that fails leaves the old file as it was.
TEST_F(MemoryServerTest, TheListForgetsAndExportsWithoutLosingAnOldFile) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("olga@example.ru")));
    explained(true);
    MemoryBank& bank = MemoryBank::shared();
    bank.toggle(QStringLiteral("note:/n/a.md"), QStringLiteral("Релиз"), [] { return longNote; }, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return bank.has(QStringLiteral("note:/n/a.md")); }));
    MemoryList& list = MemoryList::shared();
    list.load();
    ASSERT_TRUE(waitUntil([&] { return !list.loading() && list.loaded(); }));
    ASSERT_EQ(list.items().size(), 1);
    EXPECT_EQ(list.items()[0].title, QStringLiteral("Релиз"));
    const QVariantMap row = list.settingsSources().value(0).toMap();
    EXPECT_EQ(row.value(QStringLiteral("id")).toString(), QString::number(list.items()[0].sourceID));
    EXPECT_EQ(row.value(QStringLiteral("title")).toString(), QStringLiteral("Релиз"));

    // A first export makes the file; a second one whose write fails half way (the file-size limit
    // of this process) leaves it as it was.
    const QString path = home.path() + QStringLiteral("/Память SORVEL.txt");
    savePath = path;
    ASSERT_TRUE(pollUntilDone(QStringLiteral("note:/n/a.md")));
    list.exportToFile();
    ASSERT_TRUE(waitUntil([&] { return list.running() == 0; }));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Память SORVEL.txt|Куда сохранить память")});
    EXPECT_EQ(notices.last(), QStringLiteral("Память сохранена в файл"));
    const auto contents = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray first = contents();
    EXPECT_TRUE(QString::fromUtf8(first).contains(QStringLiteral("- Выпуск в пятницу."))) << first.toStdString();

    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = previous;
    tight.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    list.exportToFile();
    const bool ended = waitUntil([&] { return list.running() == 0; });
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(notices.last().startsWith(QStringLiteral("Файл не записался: "))) << notices.last().toStdString();
    EXPECT_EQ(contents(), first);

    server.stop();
    list.forget(list.items()[0]);
    ASSERT_TRUE(waitUntil([&] { return list.running() == 0; }));
    EXPECT_EQ(notices.last(), QStringLiteral("Сервер не подтвердил удаление - попробуй ещё раз"));
    EXPECT_EQ(list.items().size(), 1);
}

// An export that lands after the account was forgotten opens no dialog.
TEST_F(MemoryServerTest, AnExportOfAPreviousAccountOpensNoDialog) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("olga@example.ru")));
    MemoryList& list = MemoryList::shared();
    savePath = home.path() + QStringLiteral("/export.txt");
    list.exportToFile();
    list.forgetAccount();
    ASSERT_TRUE(waitUntil([&] { return list.running() == 0; }));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(QFile::exists(*savePath));
}

// The server's chats keep what is asked and answered, answer from the account's memory, and give
// a repeated send the first answer; the account's links are listed and revoked through the list.
TEST_F(MemoryServerTest, ChatsAnswerFromTheMemoryAndLinksAreRevoked) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("olga@example.ru")));
    explained(true);
    MemoryBank& bank = MemoryBank::shared();
    bank.toggle(QStringLiteral("note:/n/a.md"), QStringLiteral("Релиз"), [] { return longNote; }, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return bank.has(QStringLiteral("note:/n/a.md")); }));

    const api::APIClientChatBackend chats(wiring->client);
    const api::ChatResponse chat = api::test::await(chats.createChat(api::ChatCreateRequest(QStringLiteral(" Выпуск "))));
    EXPECT_EQ(chat.title, QStringLiteral("Выпуск"));
    const auto answer = api::test::await(
        chats.sendMessage(chat.id, QStringLiteral("Когда выпуск?"), QStringLiteral("Борис - разработчик"), QStringLiteral("K-1")));
    EXPECT_EQ(answer.assistantMessage.role, api::ChatMessageRole::assistant);
    // Answered from the memory: the remembered lines that share the question's words.
    EXPECT_TRUE(answer.assistantMessage.content.startsWith(QStringLiteral("Нашёл в 1 заметке.")))
        << answer.assistantMessage.content.toStdString();
    EXPECT_TRUE(answer.assistantMessage.content.contains(QStringLiteral("Выпуск в пятницу")))
        << answer.assistantMessage.content.toStdString();
    const auto again = api::test::await(
        chats.sendMessage(chat.id, QStringLiteral("Когда выпуск?"), std::nullopt, QStringLiteral("K-1")));
    EXPECT_EQ(again.assistantMessage.id, answer.assistantMessage.id) << "the same key, the same answer";
    const auto rated = api::test::await(chats.giveFeedback(chat.id, answer.assistantMessage.id,
                                                           api::ChatMessageFeedback::up, QStringLiteral("K-2")));
    EXPECT_EQ(rated.feedback, api::ChatMessageFeedback::up);
    const auto page = api::test::await(chats.listMessages(chat.id, 200, std::nullopt));
    ASSERT_EQ(page.items.size(), 2u);
    EXPECT_EQ(page.items[1].feedback, api::ChatMessageFeedback::up);
    EXPECT_EQ(api::test::await(chats.listChats(100, std::nullopt)).items.at(0).messageCount, 2);

    const auto share = proto::MemoryEndpoints::shares();
    api::APIEndpoint<api::EmptyResponse> create(api::HTTPMethod::post, QStringLiteral("/api/shares"), {},
                                                {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
                                                QByteArray(R"({"title": "Релиз", "summary": "Выпуск в пятницу", "key_points": [], "decisions": [],
                                                               "actions": [], "transcript": []})"), share.authRequirement, {});
    api::test::await(wiring->client.send(create));
    MemoryList& list = MemoryList::shared();
    list.load();
    ASSERT_TRUE(waitUntil([&] { return !list.loading() && list.loaded(); }));
    ASSERT_EQ(list.shareList().size(), 1);
    EXPECT_TRUE(list.settingsLinks().value(0).toMap().value(QStringLiteral("url")).toString().contains("/s/"));
    list.revokeLink(list.settingsLinks().value(0).toMap().value(QStringLiteral("id")).toString());
    ASSERT_TRUE(waitUntil([&] { return list.running() == 0; }));
    EXPECT_TRUE(list.shareList().isEmpty());
    EXPECT_EQ(notices.last(), QStringLiteral("Ссылка закрыта - страница больше не открывается"));
}

} // namespace
} // namespace sorvel::test
