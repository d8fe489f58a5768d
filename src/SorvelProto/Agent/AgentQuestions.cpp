/*
 * Carries a typed question to an answer card. ask first tries the text as a reply to an ask card,
 * then requires a signed-in account, adds a question card and starts answerByAgent, or askChat
 * when the runtime is unavailable. answerByAgent can fall back to askChat too, and answerByChat
 * polls the shared chat for the reply. m_questionSerial ties a running coroutine to its question:
 * cancelAsk raises it, and a coroutine that finds another number drops its result. Source
 * references are resolved through the maps the memory search fills.
 */
#include "Account/AuthState.h"
#include "Agent/Agent.h"
#include "Services/AgentLiveConsent.h"
#include "Agent/AgentRuntime.h"
#include "Account/UsageViews.h"
#include "Agent/AgentTools.h"
#include "Chats/ChatState.h"
#include "Journal/Trace.h"
#include "Library/Title.h"
#include "Library/Voice.h"
#include "People/People.h"
#include "Services/RootStateHooks.h"
#include "Services/ShellHooks.h"
#include "Design/RussianPlural.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>

namespace sorvel::proto {
namespace {

// Subtitle of the question card while an answer is pending; removeThinkingLine clears it.
const QString thinking = QStringLiteral("Ищу в твоих записях…");

Agent::Card answerCard(const QString& text, bool warn) {
    Agent::Card card;
    card.kind = Agent::Card::Kind::answer;
    card.title = QStringLiteral("SORVEL");
    card.lines = {{QUuid::createUuid(), text, warn}};
    return card;
}

// The distinct numbers of the "#n" references the turn's search showed with a title, in order.
QList<qint64> referencedSources(const QString& answer) {
    static const QRegularExpression reference(QStringLiteral("#([0-9]{1,7})"));
    QList<qint64> numbers;
    QSet<qint64> met;
    for (auto it = reference.globalMatch(answer); it.hasNext();) {
        const qint64 number = it.next().captured(1).toLongLong();
        if (met.contains(number)) continue;
        met.insert(number);
        const auto seen = AgentTools::seenSources().find(number);
        if (seen == AgentTools::seenSources().end() || seen->second.title.isEmpty()) continue;
        numbers.append(number);
    }
    // At most three survive: "#5 #9 #5 #2 #7" gives 5, 9 and 2 when all of them have titles.
    return numbers.mid(0, 3);
}

} // namespace

QList<Agent::Action> Agent::sourceActions(const QString& answer) {
    QList<Action> actions;
    for (const qint64 number : referencedSources(answer)) {
        // at() finds its key here, because referencedSources returns only numbers present in this
        // map.
        const AgentTools::SeenSource& seen = AgentTools::seenSources().at(number);
        QString title = Title::shortTitle(seen.title);
        if (!seen.day.isEmpty()) title += QStringLiteral(" · ") + seen.day;
        // The search's numbers are the memory's own source ids.
        const AnswerSource source{number, QString(), seen.title, seen.day, QString(), number};
        actions.append({QUuid::createUuid(), title, [source] { source.open(); }});
    }
    return actions;
}

QList<AnswerSource> Agent::answerSources(const QString& answer) {
    QList<AnswerSource> sources;
    for (const qint64 number : referencedSources(answer)) {
        const AgentTools::SeenSource& seen = AgentTools::seenSources().at(number);
        const auto quote = AgentTools::seenQuotes().find(number);
        sources.append({number, QString(), seen.title, seen.day,
                        quote == AgentTools::seenQuotes().end() ? QString() : quote->second, number});
    }
    return sources;
}

// Matches a stem anywhere in the text, ignoring case. "Анна" gives "анн", which finds "Анне";
// "Марина" gives "мари". Names under three letters are skipped, as they would turn up inside
// unrelated words.
QList<Person> Agent::peopleNamed(const QString& text) {
    const QString lowered = text.toLower();
    QList<Person> named;
    for (const Person& person : People::shared().list()) {
        if (person.name == Voice::me().name) continue;
        const QString name = person.name.toLower();
        if (name.size() < 3) continue;
        // Declined forms keep the stem: a four-letter name loses one letter, a longer one two.
        const QString stem = name.left(name.size() - std::min<qsizetype>(name.size() - 3, 2));
        if (lowered.contains(stem)) named.append(person);
    }
    return named;
}

void Agent::setContext(std::optional<Context> context) {
    if (m_context == context) return;
    m_context = std::move(context);
    Q_EMIT contextChanged();
}

// One question runs at a time: blank text, or a call while m_asking is set, is ignored.
void Agent::ask(const QString& text) {
    const QString question = text.trimmed();
    if (question.isEmpty() || m_asking) return;
    // A short answer naming people replies to the ask card, signed in or not.
    const bool askCard = std::any_of(m_cards.cbegin(), m_cards.cend(), [](const Card& card) { return card.kind == Card::Kind::ask; });
    // A question mark or more than 80 characters marks the text as a real question; a short reply
    // that names nobody known also goes on as one.
    if (askCard && !question.contains(QLatin1Char('?')) && question.size() <= 80) {
        const QList<Person> named = peopleNamed(question);
        if (!named.isEmpty()) {
            removeAskCards();
            setChosen({});
            showAll(named);
            return;
        }
    }
    // composed carries the context inside the text for the memory chat; the agent receives the
    // plain question and the context title separately.
    QString composed = question;
    if (m_context && m_context->kind == Context::Kind::record) {
        composed = QStringLiteral("В записи «") + m_context->title + QStringLiteral("»: ") + question;
    } else if (m_context) {
        const std::optional<Person> person = People::shared().person(m_context->person);
        composed = QStringLiteral("Про ") + (person ? person->name : m_context->title) + QStringLiteral(": ") + question;
    }
    const AuthState& auth = AuthState::shared();
    // Returns before the question card and setAsking, so nothing is left pending and the user can
    // ask again after signing in.
    if (!(auth.phase() == AppPhase::working()) || auth.localOnly()) {
        Card card = answerCard(QStringLiteral("Память живёт в аккаунте - нужен вход"), true);
        card.actions = {{QUuid::createUuid(), QStringLiteral("Войти"), [] {
                             AuthState& state = AuthState::shared();
                             state.setLocalOnly(false);
                             state.setPhase(AppPhase::signedOut());
                         }}};
        post(std::move(card));
        return;
    }
    Card card;
    card.kind = Card::Kind::question;
    card.title = QStringLiteral("ТЫ");
    card.subtitle = thinking;
    card.lines = {{QUuid::createUuid(), question, false}};
    // Saved before the card is moved away, because the coroutines later find it by this id.
    const QUuid questionID = card.id;
    append(std::move(card));
    setAsking(true);
    ++m_questionSerial;
    // The plain text, not composed, is kept for the retry buttons: ask adds the context prefix
    // itself, and retrying composed would add it twice.
    m_questionText = question;
    m_usesMemoryChat = false;
    if (!AgentRuntime::shared().available()) {
        askChat(composed, questionID);
        return;
    }
    // One scope value serves the history, the turn and the remembered answer, so the three agree
    // even if the consent changes meanwhile.
    const AgentPrivacyScope scope = AgentLiveConsent::shared().scope();
    // A QCoro task starts at once and keeps running after its handle goes out of scope.
    auto answering = answerByAgent(m_questionSerial, questionID, composed, question,
                                   m_context ? std::optional(m_context->title) : std::nullopt, scope, modelHistory(scope));
}

// Parameters are values because the coroutine outlives the call in ask. The agent may be destroyed
// during the wait, so the QPointer is checked before members are touched again.
QCoro::Task<> Agent::answerByAgent(quint64 serial, QUuid questionID, QString composed, QString question,
                                   std::optional<QString> context, AgentPrivacyScope scope, QList<std::pair<QString, QString>> history) {
    const QPointer<Agent> self(this);
    AgentRuntime& runtime = AgentRuntime::shared();
    auto turning = runtime.run(AgentRuntime::Said{question, std::move(context), std::move(history)}, scope);
    const std::optional<QString> answer = co_await std::move(turning);
    // A stop raised the serial: the late result is dropped.
    if (!self || self->m_questionSerial != serial) co_return;
    if (!answer && !runtime.available()) {
        // The server stopped taking agent turns: the same question goes to the memory chat.
        self->askChat(composed, questionID);
        co_return;
    }
    if (!answer && !self->cardAfter(questionID)) {
        // A typed question is never left without an answer: the turn kept silent and showed no
        // card, so the memory chat answers it.
        Trace::write(Trace::Kind::state, QStringLiteral("агент: ход промолчал - вопрос ушёл в чат памяти"));
        self->askChat(composed, questionID);
        co_return;
    }
    self->removeThinkingLine(questionID);
    self->setAsking(false);
    // Without an answer, this point is reached only when a card follows the question; that card is
    // the reply.
    if (!answer) co_return;
    self->rememberModelAnswer(question, *answer, scope);
    Card card = answerCard(*answer, false);
    card.actions = sourceActions(*answer);
    card.sources = answerSources(*answer);
    self->post(std::move(card), true);
    if (self->m_parts.answerSound) self->m_parts.answerSound();
}

// The flag is tested before it is updated, so the question's own card doesn't count. A question
// that is last in the list, or no longer in it, gives false.
bool Agent::cardAfter(const QUuid& questionID) const {
    bool after = false;
    for (const Card& card : m_cards) {
        if (after) return true;
        after = card.id == questionID;
    }
    return false;
}

void Agent::askChat(const QString& text, const QUuid& questionID) {
    setAsking(true);
    // Routes cancelAsk to the chat instead of the runtime.
    m_usesMemoryChat = true;
    ChatState& chat = ChatState::shared();
    // The main window's chat is busy with its own question: this one is refused, not queued.
    if (chat.isThinking()) {
        removeThinkingLine(questionID);
        setAsking(false);
        postChatFailure(QStringLiteral("Ответ не пришёл"));
        return;
    }
    // Counted before chat.ask, so the turns from this index on are the ones added for this
    // question.
    const qsizetype before = chat.turns().size();
    if (!chat.ask(text)) {
        removeThinkingLine(questionID);
        setAsking(false);
        postChatFailure(chat.limitBlocked() ? UsageViews::shared().forkTitle() : QStringLiteral("Ответ не пришёл"));
        return;
    }
    Trace::write(Trace::Kind::action, QStringLiteral("агент: вопрос из виджета (%1 знаков)").arg(text.size()));
    auto waiting = answerByChat(m_questionSerial, questionID, before);
}

QCoro::Task<> Agent::answerByChat(quint64 serial, QUuid questionID, qsizetype before) {
    const QPointer<Agent> self(this);
    const Clock clock = m_parts.clock;
    ChatState& chat = ChatState::shared();
    // The chat starts thinking from the event loop, so the wait also covers the moment before.
    const auto settled = [&chat, before] {
        // min keeps the index in range if the chat's list shrank: with before 4 and size 2 the
        // slice is empty.
        const QList<ChatTurn> added = chat.turns().mid(std::min(before, chat.turns().size()));
        return std::any_of(added.cbegin(), added.cend(), [](const ChatTurn& turn) { return !turn.mine || turn.failed; });
    };
    // Waits for up to 600 pauses of 500 ms, about five minutes. When they run out, the code below
    // still runs and posts a failure if no reply has come.
    for (int step = 0; step < 600 && (chat.isThinking() || !settled()); ++step) {
        auto pause = clock.sleep(std::chrono::milliseconds(500));
        co_await std::move(pause);
        // Checked after each pause, since the agent may be gone or the question stopped by then.
        if (!self || self->m_questionSerial != serial) co_return;
    }
    if (!self || self->m_questionSerial != serial) co_return;
    self->setAsking(false);
    self->removeThinkingLine(questionID);
    const QList<ChatTurn> added = chat.turns().mid(std::min(before, chat.turns().size()));
    // Searched from the end so the latest reply wins; a failed turn of the user's own overrides
    // it.
    const auto answer = std::find_if(added.crbegin(), added.crend(), [](const ChatTurn& turn) { return !turn.mine; });
    const bool failed = std::any_of(added.cbegin(), added.cend(), [](const ChatTurn& turn) { return turn.mine && turn.failed; });
    if (answer == added.crend() || failed) {
        self->postChatFailure(chat.failure().value_or(QStringLiteral("Ответ не пришёл")));
        co_return;
    }
    Card card = answerCard(answer->text, false);
    // Up to three sources become buttons, while the subtitle counts them all: five sources give
    // three source buttons and "5 источников".
    const QList<AnswerSource> sources = answer->sources.mid(0, 3);
    for (const AnswerSource& source : sources)
        card.actions.append({QUuid::createUuid(), Title::shortTitle(source.record) + QStringLiteral(" · ") + source.time,
                             [source] { source.open(); }});
    card.actions.append({QUuid::createUuid(), QStringLiteral("Открыть чат"), [] { callHook(RootStateHooks::shared().show, Route::chats); }});
    if (const qsizetype all = answer->sources.size(); all > 0)
        card.subtitle = QString::number(all) + QLatin1Char(' ') +
                        RussianPlural::form(int(all), QStringLiteral("источник"), QStringLiteral("источника"),
                                            QStringLiteral("источников"));
    card.sources = sources;
    self->post(std::move(card), true);
}

// The question is captured by value, so the button repeats this one even after another has been
// asked.
void Agent::postChatFailure(const QString& text) {
    const QPointer<Agent> self(this);
    Card card = answerCard(text, true);
    card.actions = {{QUuid::createUuid(), QStringLiteral("Повторить"), [self, question = m_questionText] {
                         if (self) self->ask(question);
                     }}};
    post(std::move(card));
}

void Agent::cancelAsk() {
    if (!m_asking) return;
    // Raised before the cancel calls, so a coroutine they resume already sees a different number
    // and posts nothing.
    ++m_questionSerial;
    if (m_usesMemoryChat) ChatState::shared().cancelQuestion();
    else AgentRuntime::shared().cancel();
    setAsking(false);
    const QPointer<Agent> self(this);
    Card card = answerCard(QStringLiteral("Ответ остановлен"), false);
    card.actions = {{QUuid::createUuid(), QStringLiteral("Повторить"), [self, question = m_questionText] {
                         if (self) self->ask(question);
                     }}};
    append(std::move(card));
}

void Agent::setAsking(bool asking) {
    if (m_asking == asking) return;
    m_asking = asking;
    Q_EMIT askingChanged();
}

// Touches only the matching card; a second call finds the subtitle already unset and sends no
// signal.
void Agent::removeThinkingLine(const QUuid& questionID) {
    for (Card& card : m_cards)
        if (card.id == questionID && card.subtitle) {
            card.subtitle.reset();
            Q_EMIT cardsChanged();
        }
}

} // namespace sorvel::proto
