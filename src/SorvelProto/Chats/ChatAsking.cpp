/*
 * Takes a question from the draft to an answer, a failure or a cancellation, and sends ratings.
 * submit() adds the user's turn at once; answerOrFail() then picks the server, the demo answer or
 * an immediate failure. Server work runs in coroutines that remember the session and question
 * serial they began with and compare them again after waiting. Cancelling therefore needs no abort
 * of the request: raising the serial is enough to have its late reply ignored.
 */
#include "ChatCalls.h"

#include "Account/Limits.h"
#include "Account/PlanLimits.h"
#include "Journal/Trace.h"
#include "Library/Graphemes.h"
#include "People/People.h"
#include "Playback/Sound.h"
#include "Services/Preferences.h"
#include "RootState/AppState.h"
#include "Services/TransientNotice.h"
#include "SorvelAPI/APIClientChatBackend.h"
#include "SorvelAPI/APIError.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Blanks.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

// A question on its way: sent, answered, cancelled, failed and asked again, and an answer's rating.

namespace sorvel::proto {

namespace {

using namespace ChatCalls;
using Kind = Trace::Kind;
using api::ChatMessageFeedback;

const QString searching = QStringLiteral("Ищу в твоих записях");

} // namespace

// Sending and the server question.

void ChatState::send() {
    const QString text = trimmedOfSpacesAndTabs(m_draft).toString();
    if (text.isEmpty()) return;
    // When the plan refuses the question the draft stays as typed, and no sound is played.
    if (submit(text, true)) Sound::tab.tap();
}

bool ChatState::ask(const QString& text) {
    // Turns away blank text and a second question while one is being answered; false tells the
    // caller that no turn was added.
    if (text.trimmed().isEmpty() || isThinking()) return false;
    return submit(text, false);
}

bool ChatState::submit(const QString& text, bool fromDraft) {
    // Checked before anything is added, so a refusal leaves the turns and the draft alone and just
    // raises m_limitBlocked. A true result means the question was accepted, not answered; a later
    // failure is marked on the turn itself.
    if (!PlanLimits::shared().allows(PlanLimits::Work::question)) {
        m_limitBlocked = true;
        Q_EMIT changed();
        return false;
    }
    m_limitBlocked = false;
    // Later steps find the turn by this id and not by its position, because the list may be
    // replaced while a reply is awaited.
    const int turn = ++m_nextID;
    m_turns.append({turn, true, text, {}, false, false, std::nullopt, std::nullopt});
    if (fromDraft) setDraft(QString());
    Q_EMIT changed();
    answerOrFail(text, turn);
    return true;
}

// A live chat asks the server; a signed-in chat that is not live asks too, after loading the list
// again; only with demo data on does the built-in answer stand in, and otherwise the question fails.
void ChatState::answerOrFail(const QString& text, int turn) {
    if (m_live || signedIn()) {
        askServer(text, turn);
    } else if (Preferences::demoData()) {
        demoAnswer();
    } else {
        markFailed(turn);
        // Wrapped as an exception so that message() words it by the same rules as a failed
        // request.
        m_failure = message(std::make_exception_ptr(api::APIError::missingAccessToken()));
        Q_EMIT changed();
    }
}

void ChatState::askServer(const QString& text, int turn) {
    Trace::write(Kind::action, QStringLiteral("вопрос ушёл на сервер (%1 знаков)").arg(text.size()));
    // The new serial also makes the coroutine of an earlier question stale.
    const int serial = ++m_questionSerial;
    m_question = true;
    async::detach(runQuestion(text, turn, serial, m_session), QStringLiteral("чат: вопрос"), this);
}

QCoro::Task<QString> ChatState::currentChatID(QString text, int serial, QUuid session) {
    // An open chat is reused; otherwise one is created, titled with the start of the question.
    if (m_openChatID) co_return *m_openChatID;
    QPointer<ChatState> self(this);
    const api::APIClientChatBackend chats = backend();
    auto created = chats.createChat(api::ChatCreateRequest(Graphemes::prefix(text, titleLength)));
    const api::ChatResponse chat = co_await std::move(created);
    // The question may have been dropped while the chat was being created. Then the new id is
    // still returned but does not become the open chat, and runQuestion() stops at its own check.
    if (self && m_session == session && m_questionSerial == serial) m_openChatID = chat.id;
    co_return chat.id;
}

// The arguments are copies because the coroutine goes on after askServer() has returned and its
// references may be gone.
QCoro::Task<> ChatState::runQuestion(QString text, int turn, int serial, QUuid session) {
    // Keeps the task counted in m_running until the coroutine ends, whichever way it leaves.
    Running running(m_running, this);
    QPointer<ChatState> self(this);
    // self is tested first, since the members after it cannot be read once the object is
    // destroyed.
    const auto current = [&] { return self && m_session == session && m_questionSerial == serial; };
    m_thinking = searching;
    Q_EMIT changed();
    std::optional<QString> failed;
    api::ChatSendMessageResponse reply;
    try {
        if (!m_live) {
            // m_question is already set here, so reading the list neither clears the turn just
            // added nor opens another chat over it.
            auto loaded = fetchList(session);
            failed = co_await std::move(loaded);
            if (!current()) co_return;
        }
        // Jumps to the shared failure path. The text of the exception is not used: failed already
        // holds the list's own message, and the handler below keeps it.
        if (failed) throw std::runtime_error("list");
        auto chatID = currentChatID(text, serial, session);
        const QString chat = co_await std::move(chatID);
        if (!current()) co_return;
        const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const std::optional<QString> context = People::shared().reference(text);
        const api::APIClientChatBackend chats = backend();
        auto sent = chats.sendMessage(chat, text, context, key);
        reply = co_await std::move(sent);
    } catch (...) {
        if (!failed) failed = message(std::current_exception());
    }
    // A stale question leaves without touching m_question or m_thinking, because they may already
    // belong to a newer one.
    if (!current()) co_return;
    m_question = false;
    m_thinking.reset();
    if (failed) {
        markFailed(turn);
        m_failure = failed;
        Trace::write(Kind::failure, QStringLiteral("вопрос не дошёл: ") + *m_failure);
        Q_EMIT changed();
        co_return;
    }
    for (ChatTurn& asked : m_turns)
        if (asked.id == turn) {
            asked.failed = false;
            break;
        }
    // Sources can come both beside the message and inside it. They are joined in this order, and
    // sources() keeps the first one for each episode.
    std::vector<api::ChatMessageSourceResponse> given = reply.sources;
    given.insert(given.end(), reply.assistantMessage.sources.cbegin(), reply.assistantMessage.sources.cend());
    m_turns.append({++m_nextID, false, reply.assistantMessage.content, sources(given), false, false,
                    reply.assistantMessage.id, reply.assistantMessage.feedback});
    // This id and the picked one below are made equal before the list is reloaded.
    // showPickedChat() then sees the chat as already open and does not clear the turns to load
    // them again.
    m_openChatID = reply.chat.id;
    m_failure.reset();
    AppState::shared().setChat(reply.chat.id);
    Q_EMIT changed();
    loadChats();
    Sound::ready.play();
}

// The request itself keeps running; with the serial raised, its coroutine fails the next check and
// returns without changing the conversation. No signal is sent here, so the callers emit changed()
// after their own updates.
void ChatState::dropQuestion() {
    m_question = false;
    ++m_questionSerial;
    m_thinking.reset();
}

void ChatState::cancelQuestion() {
    // Nothing to cancel unless a server question is under way; the demo answer does not set
    // m_question.
    if (!m_question) return;
    dropQuestion();
    for (auto it = m_turns.rbegin(); it != m_turns.rend(); ++it)
        if (it->mine) {
            it->failed = true;
            break;
        }
    Q_EMIT changed();
    Sound::pause.tap();
    TransientNotice::show(cancelledNotice);
}

void ChatState::demoAnswer() {
    async::detach(runDemoAnswer(m_session), QStringLiteral("чат: пример ответа"), this);
}

QCoro::Task<> ChatState::runDemoAnswer(QUuid session) {
    Running running(m_running, this);
    QPointer<ChatState> self(this);
    // Three lines at 700 ms each, so the answer arrives after about 2.1 seconds.
    for (const QString& line : {QStringLiteral("Ищу в записях за август"), QStringLiteral("Читаю расшифровки"),
                                QStringLiteral("Собираю ответ")}) {
        m_thinking = line;
        Q_EMIT changed();
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(700));
        co_await std::move(pause);
        // A pause is long enough for the account to change or the object to go, so both are
        // checked after each one.
        if (!self || m_session != session) co_return;
    }
    m_thinking.reset();
    // The turn carries no server id, which is why rating it just shows the unsaved notice.
    m_turns.append({++m_nextID, false,
                    QStringLiteral("Нашёл в двух записях. Открой источники под ответом, чтобы послушать сами реплики."),
                    {{9, QStringLiteral("02:31"), QStringLiteral("Ретро спринта"), QStringLiteral("20 авг"), {}}}, false,
                    false, std::nullopt, std::nullopt});
    Q_EMIT changed();
    Sound::ready.play();
}

void ChatState::markFailed(int id) {
    for (ChatTurn& turn : m_turns)
        if (turn.id == id) {
            turn.failed = true;
            return;
        }
}

// Asks again under the same turn id, so the question is not repeated in the conversation. An
// unknown id does nothing.
void ChatState::retry(int id) {
    auto found = std::find_if(m_turns.begin(), m_turns.end(), [&](const ChatTurn& turn) { return turn.id == id; });
    if (found == m_turns.end()) return;
    // Copied out because found points into m_turns, which must not be relied on once the signal
    // below lets other code run.
    const QString text = found->text;
    found->failed = false;
    m_failure.reset();
    Q_EMIT changed();
    Sound::tab.tap();
    answerOrFail(text, id);
}

// Puts the latest of the user's own questions back into the draft for editing; nothing is sent.
void ChatState::askAgain() {
    for (auto it = m_turns.crbegin(); it != m_turns.crend(); ++it)
        if (it->mine) {
            setDraft(it->text);
            Sound::tab.tap();
            return;
        }
}

// Rating.

void ChatState::rate(const ChatTurn& given, ChatMessageFeedback feedback) {
    auto found =
        std::find_if(m_turns.begin(), m_turns.end(), [&](const ChatTurn& turn) { return turn.id == given.id; });
    if (found == m_turns.end()) {
        // The demo conversation's answers are shown but never stored.
        if (shownTurn(given.id)) TransientNotice::show(unsavedNotice);
        return;
    }
    // The server knows an answer by its chat and message ids together, so a turn lacking either
    // cannot be rated.
    if (!found->serverID || !m_openChatID) {
        TransientNotice::show(unsavedNotice);
        return;
    }
    const std::optional<ChatMessageFeedback> previous = found->rating;
    // Choosing the same rating twice takes it back: up then up gives none, while up then down
    // gives down.
    const std::optional<ChatMessageFeedback> rating =
        previous == feedback ? std::nullopt : std::optional<ChatMessageFeedback>(feedback);
    // Shown before the server has agreed; previous goes along to runRate(), which puts it back if
    // the request fails.
    found->rating = rating;
    Q_EMIT changed();
    (rating == ChatMessageFeedback::down ? Sound::pause : Sound::mark).play();
    async::detach(runRate(*m_openChatID, *found->serverID, found->id, rating, previous, m_session),
                  QStringLiteral("чат: оценка"), this);
}

void ChatState::rate(int id, const QString& feedback) {
    const std::optional<ChatMessageFeedback> given = api::chatMessageFeedback(feedback);
    const ChatTurn* turn = shownTurn(id);
    // Feedback text that is not a known rating, or an id that is not on screen, is ignored.
    if (!given || !turn) return;
    rate(*turn, *given);
}

QCoro::Task<> ChatState::runRate(QString chatID, QString messageID, int turn,
                                 std::optional<ChatMessageFeedback> rating,
                                 std::optional<ChatMessageFeedback> previous, QUuid session) {
    Running running(m_running, this);
    QPointer<ChatState> self(this);
    std::exception_ptr error;
    try {
        const api::APIClientChatBackend chats = backend();
        auto sent = chats.giveFeedback(chatID, messageID, rating, QUuid::createUuid().toString(QUuid::WithoutBraces));
        co_await std::move(sent);
    } catch (...) {
        error = std::current_exception();
    }
    // Success needs nothing more, since the rating is already on screen. After a change of session
    // neither the rollback nor the notice may reach the new account.
    if (!error || !self || m_session != session) co_return;
    // Looked up again by id: the turns may have been replaced during the request, and then there
    // is nothing to put back.
    for (ChatTurn& kept : m_turns)
        if (kept.id == turn) {
            kept.rating = previous;
            break;
        }
    Q_EMIT changed();
    TransientNotice::show(QStringLiteral("Оценка не ушла: ") + message(error));
}

} // namespace sorvel::proto
