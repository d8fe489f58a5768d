// The memory chat with the application's own client against the real development server: answers
// with sources that open their records, ratings that come back when they fail, sign-out while a
// question waits, long chats and the offline start.
#include "../Account/AccountTestSupport.h"
#include "../SorvelDevServer/DevServerProcess.h"
#include "Account/ServerLimits.h"
#include "Chats/ChatState.h"
#include "Detail/TranscriptEdit.h"
#include "Library/Library.h"
#include "Memory/MemoryBank.h"
#include "Memory/MemoryList.h"
#include "Memory/MemoryServices.h"
#include "Notes/NotesState.h"
#include "RootState/AppState.h"
#include "Services/TransientNotice.h"
#include "SorvelAPI/APIClientChatBackend.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/LibraryTask.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QJSValue>
#include <QRegularExpression>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace sorvel::test {
namespace {

using api::ChatMessageFeedback;
using proto::AppPhase;
using proto::AppState;
using proto::AuthState;
using proto::ChatState;
using proto::Library;
using proto::MemoryBank;
using proto::MemoryList;
using proto::NotesState;

const QString retro = QStringLiteral("Ретро спринта");
const QString plans = QStringLiteral("Планы на квартал");

// Each test gets a development server of its own and signs a new user in to it. The application's
// states are shared singletons, so SetUp points them at this server and TearDown takes everything
// back out; a leftover would reach the next test.
class ChatServerTest : public HomeTest {
protected:
    void SetUp() override {
        // The server has to run before the wiring is made, because its base URL goes into the
        // client.
        server.start();
        wiring.emplace(server.baseURL(), tokenFileUnder(home));
        wiring->install();
        proto::ServerLimits::setClock(manual.clock());
        proto::MemoryServices& services = proto::MemoryServices::current();
        // The factory holds a client of its own and hands out a copy at each call, so it does not
        // reach back into the wiring.
        services.client = [client = wiring->client] { return client; };
        services.clock = manual.clock();
        // Signing in and out reaches the memory and the chats through these hooks. Without
        // loadChats the wait for a live chat in signUpAndIn would never end.
        proto::AccountHooks& hooks = proto::AccountHooks::shared();
        hooks.forgetMemoryBank = [] { MemoryBank::shared().forgetAccount(); };
        hooks.forgetMemoryList = [] { MemoryList::shared().forgetAccount(); };
        hooks.loadChats = [] { ChatState::shared().loadChats(); };
        hooks.forgetChats = [] { ChatState::shared().forgetAccount(); };
        // Collects the notices for the checks. The sink holds this test object, which is why
        // TearDown must remove it.
        proto::TransientNotice::setSink([this](const QString& text) { notices.append(text); });
        Library::shared().hideIntroduction();
        const auto settings = UserDefaults::standard();
        settings->setValue(MemoryBank::explainedKey, true);
        UserDefaults::sync(*settings);
    }

    void TearDown() override {
        // The phase returns to signed out for the next test, since AuthState outlives this one.
        AuthState::shared().setPhase(AppPhase::signedOut());
        proto::TransientNotice::setSink({});
        proto::AccountHooks::shared() = {};
        proto::MemoryServices::current() = proto::MemoryServices::live();
        // The hooks were emptied above, so the bank and the chats are told directly to forget the
        // account.
        MemoryBank::shared().forgetAccount();
        ChatState::shared().forgetAccount();
        AppState::shared().setChat(std::nullopt);
    }

    // Registers and verifies through the API, then signs in through AuthState as the application
    // does. Its ASSERTs leave this function alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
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
        // The sign-in starts a load of the chats. Waiting for it here keeps that load from
        // changing the list in the middle of a test.
        ASSERT_TRUE(waitUntil([] { return ChatState::shared().live() && idle(); }));
    }

    // No chat work is still under way. Tests wait for this before they claim that something did
    // not happen.
    static bool idle() { return ChatState::shared().running() == 0; }

    // Takes a finished recording through the same steps as real processing: begin, transcribing,
    // finalizing, complete. Each written() waits for its library task before the next step begins.
    int recording(const QString& title, const QStringList& lines) {
        QList<proto::Turn> turns;
        for (const QString& line : lines)
            turns.append({proto::freshID(), proto::Voice::me(), proto::Voice::me().name, std::nullopt, line,
                          QStringLiteral("00:01")});
        Library& library = Library::shared();
        const int id = sorvel::test::written(library.beginProcessing(
            proto::ProcessingIdentity::recording(QUuid::createUuid().toString()), title,
            QDateTime::currentDateTime(), 30, QString(), QStringLiteral("linux"), {}, {}));
        // The attempt is named in every later step, so it is read once, right after the beginning.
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

    // A record put in memory: the server holds its text from here on.
    int remembered(const QString& title, const QStringList& lines) {
        // The record is new on each call, so the toggle below can only put it in memory and not
        // take it out.
        const int id = recording(title, lines);
        MemoryBank& bank = MemoryBank::shared();
        // The bank knows entries by kind and number: record 7 is "record:7".
        const QString key = QStringLiteral("record:%1").arg(id);
        bank.toggleRecord(id, title);
        EXPECT_TRUE(waitUntil([&] { return !bank.isBusy(key); }));
        // Either outcome will do: the bank has the record already, or it holds it in its queue.
        EXPECT_TRUE(bank.has(key) || bank.queue(key)) << notices.join(" / ").toStdString();
        return id;
    }

    // Sends the question and waits for it to end.
    void ask(const QString& question) {
        ChatState& chat = ChatState::shared();
        chat.setDraft(question);
        chat.send();
        // Two things must end: the wait for the answer and the chat work around it, such as
        // reloading the list.
        ASSERT_TRUE(waitUntil([&] { return !chat.isThinking() && idle(); })) << server.console().toStdString();
    }

    std::vector<api::ChatMessageResponse> serverMessages(const QString& chatID) {
        const api::APIClientChatBackend chats(wiring->client);
        // Reads what the server has stored, past ChatState, so a rating shown on the screen alone
        // does not count as saved. Up to 500 messages are asked for, more than the 152 of the
        // longest chat here.
        return api::test::await(chats.listMessages(chatID, 500, std::nullopt)).items;
    }

    QString dataDirectory = home.path() + QStringLiteral("/dev-server");
    // Declared after dataDirectory, which it is built from; members are made in the order in which
    // they are declared.
    DevServerProcess server{dataDirectory};
    // Optional because it needs the server's URL, which is there only after SetUp has started the
    // server.
    std::optional<AccountWiring> wiring;
    ManualClock manual;
    QStringList notices;
};

// The first question makes the chat and the answer; its source opens record A on the transcript
// with the quote in the find bar. A question matching nothing is answered with the fixed sentence.
TEST_F(ChatServerTest, AnAnswerNamesItsRecordAndItsSourceOpensIt) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("olga@example.ru")));
    // The second line and the second record have nothing to do with the question, so an answer
    // that cites one record, with the right quote, has really chosen.
    const int a = remembered(retro, {QStringLiteral("Релиз переносим на пятницу, сборка пока не готова."),
                                     QStringLiteral("Обедаем все вместе в час у большого окна.")});
    remembered(plans, {QStringLiteral("В этом квартале открываем второй офис и нанимаем людей.")});
    ChatState& chat = ChatState::shared();

    ASSERT_NO_FATAL_FAILURE(ask(QStringLiteral("Когда релиз и что со сборкой?")));
    ASSERT_EQ(chat.turns().size(), 2);
    EXPECT_TRUE(chat.turns()[0].mine);
    EXPECT_FALSE(chat.turns()[0].failed);
    // A copy: the next question changes the list of turns, and the source is opened through this
    // turn's id.
    const proto::ChatTurn answer = chat.turns()[1];
    EXPECT_FALSE(answer.mine);
    EXPECT_TRUE(answer.text.startsWith(QStringLiteral("Нашёл в 1 записи."))) << answer.text.toStdString();
    EXPECT_TRUE(answer.serverID.has_value());
    ASSERT_EQ(answer.sources.size(), 1) << "listed in the reply and in the message, shown once";
    const proto::AnswerSource source = answer.sources[0];
    EXPECT_EQ(source.record, retro);
    EXPECT_EQ(source.time, QStringLiteral("цитата"));
    EXPECT_TRUE(source.quote.startsWith(QStringLiteral("Релиз переносим"))) << source.quote.toStdString();
    EXPECT_FALSE(source.day.isEmpty());
    EXPECT_EQ(chat.openChatID(), AppState::shared().chat());
    // The list is loaded anew after the answer, so it may still be on its way when ask() returns.
    ASSERT_TRUE(waitUntil([&] { return chat.list().size() == 1 && idle(); }));
    EXPECT_EQ(chat.list()[0].last, QStringLiteral("2 сообщения"));
    EXPECT_EQ(chat.list()[0].title, QStringLiteral("Когда релиз и что со сборкой?"));

    AppState& app = AppState::shared();
    // Starts on another tab, so that ending on the transcript shows that openSource() moved there.
    app.setTab(proto::DetailTab::summary);
    chat.openSource(answer.id, 0);
    EXPECT_EQ(app.selected(), a);
    EXPECT_EQ(app.tab(), proto::DetailTab::transcript);
    EXPECT_TRUE(proto::TranscriptEdit::shared().findOpen());
    // The find bar gets no more than the first titleLength characters of the quote.
    EXPECT_EQ(proto::TranscriptEdit::shared().find(), source.quote.left(ChatState::titleLength));

    ASSERT_NO_FATAL_FAILURE(ask(QStringLiteral("Какая погода на Марсе?")));
    // The second question goes to the same chat: two turns from the first exchange and two from
    // this one.
    ASSERT_EQ(chat.turns().size(), 4);
    EXPECT_EQ(chat.turns()[3].text, QStringLiteral("В памяти об этом ничего нет."));
    EXPECT_TRUE(chat.turns()[3].sources.isEmpty());
    // Matches only requests whose path ends in /chats, which make a chat; a longer path below it
    // does not count.
    EXPECT_EQ(server.console().count(QRegularExpression(QStringLiteral("POST \\S+/chats 200"))), 1)
        << "one chat for both";
}

// Fault mended: a note put in memory is found by its source, by the memory's source id where the
// answer names one and by its name where it does not, and opens in the notes with the quote found.
TEST_F(ChatServerTest, ANotesSourceOpensTheNote) {
    // The note is made as a real file, because a note's place is its path, while a record has a
    // number.
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("olga@example.ru")));
    NotesState& notes = NotesState::shared();
    const QString folder = notes.rootURL();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString note = folder + QStringLiteral("/Смета.md");
    {
        // The inner block closes the file, so the text is on disk before load() reads the folder.
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Смету согласовали с подрядчиком до конца месяца.\n");
    }
    notes.load();
    // Notes are keyed by their full path, beside the "record:" keys of recordings.
    const QString key = QStringLiteral("note:") + note;
    MemoryBank& bank = MemoryBank::shared();
    bank.toggleNote(note, QStringLiteral("Смета"), QJSValue(QStringLiteral("Смету согласовали с подрядчиком до конца месяца.")));
    ASSERT_TRUE(waitUntil([&] { return !bank.isBusy(key); }));
    // The source id is what the answer can name later, so the test cannot go on without it.
    ASSERT_TRUE(bank.entry(key) && bank.entry(key)->sourceID) << notices.join(" / ").toStdString();
    const qint64 source = *bank.entry(key)->sourceID;

    ChatState& chat = ChatState::shared();
    ASSERT_NO_FATAL_FAILURE(ask(QStringLiteral("Что со сметой и подрядчиком?")));
    ASSERT_EQ(chat.turns().size(), 2);
    ASSERT_EQ(chat.turns()[1].sources.size(), 1) << chat.turns()[1].text.toStdString();
    const proto::AnswerSource cited = chat.turns()[1].sources[0];
    EXPECT_EQ(cited.record, QStringLiteral("Смета"));
    EXPECT_EQ(cited.hint(), QStringLiteral("Открыть «Смета»"));
    ASSERT_TRUE(cited.place());
    EXPECT_EQ(cited.place()->note, note);

    AppState& app = AppState::shared();
    // From the cited source the application goes to the library, filters to notes, selects this
    // one and opens the find bar with the quote.
    chat.openSource(chat.turns()[1].id, 0);
    EXPECT_EQ(app.route(), proto::Route::library);
    EXPECT_EQ(app.filter(), proto::Filter::notes);
    EXPECT_EQ(notes.selected(), note);
    EXPECT_TRUE(notes.findOpen());
    EXPECT_EQ(notes.find(), cited.quote.left(ChatState::titleLength));

    struct Case {
        const char* name;
        std::optional<qint64> memorySource;
        QString title;
        std::optional<QString> note;
    };
    // The first row has the right id and a wrong title, so the id must win. The second has no id
    // and falls back on the name. The third has an id 100 past the only note's and an unknown
    // name, and finds no place.
    for (const Case& c : {Case{"by the memory's id, whatever the title", source, QStringLiteral("Старое имя"), note},
                          Case{"by the name, letter case ignored", std::nullopt, QStringLiteral("СМЕТА"), note},
                          Case{"nothing of that id or name", source + 100, QStringLiteral("Чужое"), std::nullopt}}) {
        proto::AnswerSource given;
        given.record = c.title;
        given.memorySource = c.memorySource;
        const auto place = given.place();
        EXPECT_EQ(place ? place->note : std::nullopt, c.note) << c.name;
        // When there is no place the hint says so and names the title, where a found one offers to
        // open it.
        if (!c.note) EXPECT_EQ(given.hint(), QStringLiteral("Записи «Чужое» нет на этом компьютере")) << c.name;
    }
}

// Up, then up again takes it back; with the server gone the rating comes back with the reason.
TEST_F(ChatServerTest, ARatingTogglesAndComesBackWhenItFails) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("olga@example.ru")));
    remembered(retro, {QStringLiteral("Релиз переносим на пятницу, сборка пока не готова.")});
    ChatState& chat = ChatState::shared();
    ASSERT_NO_FATAL_FAILURE(ask(QStringLiteral("Когда релиз?")));
    ASSERT_EQ(chat.turns().size(), 2);
    const int answer = chat.turns()[1].id;
    const QString chatID = *chat.openChatID();
    const QString messageID = *chat.turns()[1].serverID;
    // A missing message and a message without a rating both give nullopt. The check for up comes
    // first and proves that the message is found, so the later nullopt does mean no rating.
    const auto stored = [&] {
        for (const auto& message : serverMessages(chatID))
            if (message.id == messageID) return message.feedback;
        return std::optional<ChatMessageFeedback>();
    };

    chat.rate(answer, QStringLiteral("up"));
    // The screen changes before the server has answered; idle is awaited before the stored value
    // is compared.
    EXPECT_EQ(chat.turns()[1].rating, ChatMessageFeedback::up) << "at once";
    ASSERT_TRUE(waitUntil(idle));
    EXPECT_EQ(stored(), ChatMessageFeedback::up);
    // The same rating again takes it back, on the screen at once and then on the server.
    chat.rate(answer, QStringLiteral("up"));
    EXPECT_EQ(chat.turns()[1].rating, std::nullopt);
    ASSERT_TRUE(waitUntil(idle));
    EXPECT_EQ(stored(), std::nullopt);

    server.stop();
    chat.rate(answer, QStringLiteral("down"));
    EXPECT_EQ(chat.turns()[1].rating, ChatMessageFeedback::down);
    // There was no rating before the server stopped, so coming back means none. Waiting for idle
    // alone would not show that the failed rating was removed.
    ASSERT_TRUE(waitUntil([&] { return idle() && !chat.turns()[1].rating; }));
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_TRUE(notices.last().startsWith(QStringLiteral("Оценка не ушла: Нет связи с сервером: ")))
        << notices.last().toStdString();
}

// Signing out while the question waits for its answer adds nothing and picks no chat.
TEST_F(ChatServerTest, SigningOutWhileAQuestionWaitsDropsItsAnswer) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("olga@example.ru")));
    remembered(retro, {QStringLiteral("Релиз переносим на пятницу, сборка пока не готова.")});
    ChatState& chat = ChatState::shared();
    chat.setDraft(QStringLiteral("Когда релиз?"));
    // Sent without ask(), which would wait for the answer and leave nothing to sign out of.
    chat.send();
    EXPECT_TRUE(chat.isThinking());
    AuthState::shared().signOut();
    // The wait is over as soon as signOut() returns, before its requests are done.
    EXPECT_FALSE(chat.isThinking());
    // A late answer has had its chance once nothing is running, so the empty chat below is final.
    ASSERT_TRUE(waitUntil([&] { return idle() && !AuthState::shared().busy(); }));
    EXPECT_TRUE(chat.turns().isEmpty());
    EXPECT_EQ(AppState::shared().chat(), std::nullopt);
    EXPECT_FALSE(chat.live());
}

// Loaded turns are numbered past the counter too: in a chat of 150 messages the new answer's
// rating goes to its own message.
TEST_F(ChatServerTest, ALongChatRatesTheNewAnswersOwnMessage) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("olga@example.ru")));
    const api::APIClientChatBackend chats(wiring->client);
    const api::ChatResponse made = api::test::await(chats.createChat(api::ChatCreateRequest(QStringLiteral("Длинный"))));
    // Each sent message brings an answer with it, so 75 questions make 150 messages. They go
    // straight through the backend, and ChatState knows nothing of them until it loads.
    for (int i = 0; i < 75; ++i)
        api::test::await(chats.sendMessage(made.id, QStringLiteral("Вопрос %1").arg(i), std::nullopt,
                                           QUuid::createUuid().toString(QUuid::WithoutBraces)));
    ChatState& chat = ChatState::shared();
    chat.loadChats();
    ASSERT_TRUE(waitUntil([&] { return idle() && chat.list().size() == 1; }));
    // Opening brings in all 150 turns, which receive local ids here; the next question then takes
    // its ids after them.
    chat.open(made.id);
    ASSERT_TRUE(waitUntil([&] { return idle() && chat.turns().size() == 150; }));
    ASSERT_NO_FATAL_FAILURE(ask(QStringLiteral("Ещё вопрос")));
    ASSERT_EQ(chat.turns().size(), 152);
    QSet<int> ids;
    for (const proto::ChatTurn& turn : chat.turns()) ids.insert(turn.id);
    // The set drops repeats, so 152 means no id is shared. rate() finds its turn by this id, and a
    // shared one could send the rating to an older message.
    EXPECT_EQ(ids.size(), 152) << "every turn its own id";

    const proto::ChatTurn answer = chat.turns().last();
    chat.rate(answer.id, QStringLiteral("up"));
    ASSERT_TRUE(waitUntil(idle));
    int rated = 0;
    for (const auto& message : serverMessages(made.id))
        if (message.feedback) {
            ++rated;
            EXPECT_EQ(message.id, *answer.serverID);
        }
    // Exactly one message is rated, and the loop has checked that it is the answer. A count of 0
    // would mean that the rating never arrived.
    EXPECT_EQ(rated, 1);
}

// Offline with demo data off: the question is marked failed with the connection's reason, and
// never answered with the built-in demo text.
TEST_F(ChatServerTest, OfflineTheQuestionFailsAndIsNeverAnsweredWithTheDemo) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("olga@example.ru")));
    ChatState& chat = ChatState::shared();
    // Stopped after the sign-in, so the user is still signed in and the connection alone is gone.
    server.stop();
    chat.loadChats();
    // The failed reload is what turns live off. The question is asked after that, from a state
    // that already knows it is offline.
    ASSERT_TRUE(waitUntil([&] { return idle() && !chat.live(); }));
    ASSERT_NO_FATAL_FAILURE(ask(QStringLiteral("Когда релиз?")));
    // The question alone: an answer of any origin would make it two turns.
    ASSERT_EQ(chat.turns().size(), 1);
    EXPECT_TRUE(chat.turns()[0].failed);
    EXPECT_TRUE(chat.failureText().startsWith(QStringLiteral("Нет связи с сервером: "))) << chat.failureText().toStdString();
}

// A cancel stops the waiting question with its notice; a late cancel after the answer does nothing.
TEST_F(ChatServerTest, ACancelMarksTheQuestionAndALateOneDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("olga@example.ru")));
    ChatState& chat = ChatState::shared();
    chat.setDraft(QStringLiteral("Когда релиз?"));
    chat.send();
    // Follows the send at once, while the question still waits.
    chat.cancelQuestion();
    EXPECT_FALSE(chat.isThinking());
    ASSERT_TRUE(waitUntil(idle));
    // The question stays in the chat, marked as failed, so there is a turn to retry.
    ASSERT_EQ(chat.turns().size(), 1);
    EXPECT_TRUE(chat.turns()[0].failed);
    EXPECT_EQ(notices.last(), ChatState::cancelledNotice);

    // The retry uses the same turn: two turns follow, the question and its answer, and not three.
    chat.retry(chat.turns()[0].id);
    ASSERT_TRUE(waitUntil([&] { return idle() && !chat.isThinking(); }));
    ASSERT_EQ(chat.turns().size(), 2);
    // Drops the notice of the first cancel, so that an empty list speaks for the late one.
    notices.clear();
    chat.cancelQuestion();
    EXPECT_FALSE(chat.turns()[0].failed) << "the answered question stays answered";
    EXPECT_TRUE(notices.isEmpty());
}

// Two opens with the first chat's messages held by the server: the second chat's turns stay when
// the first reply arrives late.
TEST_F(ChatServerTest, ALateReplyForAnotherChatLeavesTheOpenChatsTurns) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(QStringLiteral("olga@example.ru")));
    // Each chat's reply comes from a server of its own, so holding one holds nothing else.
    LoopbackHttpServer held;
    LoopbackHttpServer quick;
    // Set by the test and read by the handler, which runs on the server's side, hence atomic.
    std::atomic<bool> release = false;
    const auto page = [](const char* chat, const char* text) {
        return HttpResponse::json(QByteArray(R"({"items": [{"id": "m-)") + chat + R"(", "chat_id": ")" + chat +
                                  R"(", "role": "user", "content": ")" + text + R"(", "ts": "2026-08-20T10:00:00Z"}]})");
    };
    // Keeps the first reply back until the test lets it go, by which time the other chat is open.
    held.setHandler([&](const HttpRequest&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return page("a", "из чата А");
    });
    quick.setHandler([&](const HttpRequest&) { return page("b", "из чата Б"); });
    int calls = 0;
    proto::MemoryServices::current().client = [&] {
        // The first client asked for goes to the held server and later ones to the quick one, so
        // the order of the two opens decides which reply is late.
        const LoopbackHttpServer& server = calls++ == 0 ? held : quick;
        return api::APIClient({server.url(QStringLiteral("/v4/api"))}, AccountWiring::transport(), wiring->accessTokens,
                              nullptr, {}, diagnostics::DiagnosticsClient::noop());
    };
    ChatState& chat = ChatState::shared();
    chat.open(QStringLiteral("a"));
    // The first request must have reached its server before the second chat is opened; otherwise
    // there might be no late reply to test.
    ASSERT_TRUE(held.waitForRequests(1));
    chat.open(QStringLiteral("b"));
    ASSERT_TRUE(waitUntil([&] { return chat.turns().size() == 1; }));
    EXPECT_EQ(chat.turns()[0].text, QStringLiteral("из чата Б"));
    // The reply for chat a now arrives while b is open. Waiting for idle lets it be handled in
    // full before the turns are checked again.
    release = true;
    ASSERT_TRUE(waitUntil(idle));
    ASSERT_EQ(chat.turns().size(), 1);
    EXPECT_EQ(chat.turns()[0].text, QStringLiteral("из чата Б"));
    // The late reply must change neither the turns nor the choice of chat, here and in AppState.
    EXPECT_EQ(chat.openChatID(), QStringLiteral("b"));
    EXPECT_EQ(AppState::shared().chat(), QStringLiteral("b"));
}

} // namespace
} // namespace sorvel::test
