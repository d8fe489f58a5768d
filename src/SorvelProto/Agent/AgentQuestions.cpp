#include "Account/AuthState.h"
#include "Agent/Agent.h"
#include "Agent/AgentLiveConsent.h"
#include "Agent/AgentRuntime.h"
#include "Agent/AgentTools.h"
#include "Library/Title.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>

namespace sorvel::proto {
namespace {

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
    return numbers.mid(0, 3);
}

} // namespace

QList<Agent::Action> Agent::sourceActions(const QString& answer) {
    QList<Action> actions;
    for (const qint64 number : referencedSources(answer)) {
        const AgentTools::SeenSource& seen = AgentTools::seenSources().at(number);
        QString title = Title::shortTitle(seen.title);
        if (!seen.day.isEmpty()) title += QStringLiteral(" · ") + seen.day;
        const AnswerSource source{number, QString(), seen.title, seen.day, QString()};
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
                        quote == AgentTools::seenQuotes().end() ? QString() : quote->second});
    }
    return sources;
}

void Agent::ask(const QString& text) {
    const QString question = text.trimmed();
    if (question.isEmpty() || m_asking) return;
    const AuthState& auth = AuthState::shared();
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
    const QUuid questionID = card.id;
    append(std::move(card));
    setAsking(true);
    ++m_questionSerial;
    m_questionText = question;
    const AgentPrivacyScope scope = AgentLiveConsent::shared().scope();
    auto answering = answerByAgent(m_questionSerial, questionID, question, scope, modelHistory(scope));
}

QCoro::Task<> Agent::answerByAgent(quint64 serial, QUuid questionID, QString question, AgentPrivacyScope scope,
                                   QList<std::pair<QString, QString>> history) {
    const QPointer<Agent> self(this);
    AgentRuntime& runtime = AgentRuntime::shared();
    auto turning = runtime.run(AgentRuntime::Said{question, std::nullopt, std::move(history)}, scope);
    const std::optional<QString> answer = co_await std::move(turning);
    // A stop raised the serial: the late result is dropped.
    if (!self || self->m_questionSerial != serial) co_return;
    self->removeThinkingLine(questionID);
    self->setAsking(false);
    if (!answer) co_return;
    self->rememberModelAnswer(question, *answer, scope);
    Card card = answerCard(*answer, false);
    card.actions = sourceActions(*answer);
    card.sources = answerSources(*answer);
    self->post(std::move(card), true);
    if (self->m_parts.answerSound) self->m_parts.answerSound();
}

void Agent::cancelAsk() {
    if (!m_asking) return;
    ++m_questionSerial;
    AgentRuntime::shared().cancel();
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

void Agent::removeThinkingLine(const QUuid& questionID) {
    for (Card& card : m_cards)
        if (card.id == questionID && card.subtitle) {
            card.subtitle.reset();
            Q_EMIT cardsChanged();
        }
}

} // namespace sorvel::proto
