#include "Agent/Agent.h"
#include "Services/AgentLiveConsent.h"
#include "Tasks/TaskOwner.h"
#include "Journal/Trace.h"
#include "Library/Title.h"
#include "Services/RootStateHooks.h"
#include "Services/ShellHooks.h"
#include "Services/TransientNotice.h"

#include <QPointer>

namespace sorvel::proto {
namespace {

QString tasksNoun(qsizetype n) {
    if (n % 100 >= 11 && n % 100 <= 14) return QStringLiteral("задач");
    if (n % 10 == 1) return QStringLiteral("задача");
    if (n % 10 >= 2 && n % 10 <= 4) return QStringLiteral("задачи");
    return QStringLiteral("задач");
}

void journal(const QString& text, Trace::Kind kind = Trace::Kind::state) {
    Trace::write(kind, text);
}

} // namespace

void Agent::requestLiveContextAccess() {
    AgentLiveConsent& consent = AgentLiveConsent::shared();
    if (!consent.hasActiveSession()) {
        TransientNotice::show(QStringLiteral("Текущий разговор уже закончился - доступ не включён"));
        return;
    }
    if (consent.isAllowed()) return;
    if (consent.pending()) {
        TransientNotice::show(QStringLiteral("Подтверди доступ в карточке SORVEL"));
        return;
    }
    const auto request = consent.request();
    if (!request) return;
    const QPointer<Agent> self(this);
    Card card;
    card.kind = Card::Kind::status;
    card.title = consentTitle;
    card.subtitle = QStringLiteral("Только до остановки текущей записи или субтитров");
    card.lines = {{QUuid::createUuid(),
                   QStringLiteral("Имена участников и, если включены живые субтитры, запрошенный AI последний текст "
                                  "могут уйти на сервер SORVEL и во внешнюю AI-модель."),
                   false},
                  {QUuid::createUuid(), QStringLiteral("Прошлые локальные записи, разборы и задачи не передаются."), false}};
    card.actions = {{QUuid::createUuid(), QStringLiteral("Разрешить до остановки"),
                     [self, request = *request] {
                         if (self) self->confirmLiveContextAccess(request);
                     }},
                    {QUuid::createUuid(), QStringLiteral("Не сейчас"), [self, request = *request] {
                         if (self) self->declineLiveContextAccess(request);
                     }}};
    append(std::move(card));
    journal(QStringLiteral("агент: показано подтверждение live-доступа"), Trace::Kind::action);
}

void Agent::confirmLiveContextAccess(const AgentLiveConsentRequest& request) {
    const bool allowed = AgentLiveConsent::shared().allow(request);
    removeLiveConsentCards();
    if (allowed) {
        TransientNotice::show(QStringLiteral("AI видит текущий разговор только до остановки"));
        journal(QStringLiteral("агент: live-доступ подтверждён пользователем"));
    } else {
        TransientNotice::show(QStringLiteral("Разговор уже изменился - запроси доступ ещё раз"));
        journal(QStringLiteral("агент: отклонено устаревшее подтверждение live-доступа"));
    }
}

void Agent::declineLiveContextAccess(const AgentLiveConsentRequest& request) {
    AgentLiveConsent::shared().cancel(request);
    removeLiveConsentCards();
    journal(QStringLiteral("агент: live-доступ не разрешён"));
}

void Agent::revokeLiveContextAccess(bool notify) {
    const bool wasAllowed = AgentLiveConsent::shared().revoke();
    AgentConversationHistory history = m_history;
    history.discardLive();
    setHistory(std::move(history));
    removeLiveConsentCards();
    if (notify && wasAllowed) TransientNotice::show(QStringLiteral("AI больше не видит текущий разговор"));
    journal(QStringLiteral("агент: live-доступ отозван пользователем"));
}

void Agent::liveSessionChanged() {
    AgentConversationHistory history = m_history;
    history.discardLive();
    setHistory(std::move(history));
    removeLiveConsentCards();
}

void Agent::removeLiveConsentCards() {
    if (m_cards.removeIf([](const Card& card) { return card.title == consentTitle; }) > 0) Q_EMIT cardsChanged();
}

void Agent::summaryReady(int item, const QString& title, const QStringList& decisions, const QStringList& points,
                         const QList<std::pair<QString, std::optional<QString>>>& actions, const QList<Voice>& voices) {
    QStringList mine;
    for (const auto& [text, assignee] : actions)
        if (assignee && TaskOwner::match(*assignee, voices).id == Voice::me().id) mine.append(text);
    const qsizetype others = actions.size() - mine.size();
    QList<Line> lines;
    if (!mine.isEmpty()) {
        QString line = QStringLiteral("На тебе: ") + mine.mid(0, 2).join(QStringLiteral("; "));
        if (mine.size() >= 3) line += QStringLiteral(" и ещё ") + QString::number(mine.size() - 2);
        lines.append({QUuid::createUuid(), line, false});
    }
    if (others > 0)
        lines.append({QUuid::createUuid(),
                      QString::number(others) + QLatin1Char(' ') + tasksNoun(others) +
                          QStringLiteral(" на других - можно взять на контроль"),
                      false});
    int open = 0;
    for (const QString& point : points)
        if (point.startsWith(QStringLiteral("Не решили")) && open++ < 2) lines.append({QUuid::createUuid(), point, true});
    if (!decisions.isEmpty())
        lines.append({QUuid::createUuid(), QStringLiteral("Решили: ") + decisions.first(), false});
    Card card;
    card.kind = Card::Kind::post;
    card.title = QStringLiteral("Разбор готов");
    card.subtitle = Title::shown(title);
    card.lines = std::move(lines);
    card.actions = {{QUuid::createUuid(), QStringLiteral("Открыть"), [item] { callHook(RootStateHooks::shared().openItem, item, Filter::all); }}};
    post(std::move(card));
}

QList<std::pair<QString, QString>> Agent::modelHistory(const AgentPrivacyScope& scope) {
    AgentConversationHistory history = m_history;
    QList<std::pair<QString, QString>> pairs = history.pairs(scope);
    setHistory(std::move(history));
    return pairs;
}

void Agent::rememberModelAnswer(const QString& question, const QString& answer, const AgentPrivacyScope& scope) {
    AgentConversationHistory history = m_history;
    history.append(question, answer, scope);
    setHistory(std::move(history));
}

void Agent::setHistory(AgentConversationHistory history) {
    if (m_history == history) return;
    m_history = std::move(history);
    Q_EMIT conversationHistoryChanged();
}

} // namespace sorvel::proto
