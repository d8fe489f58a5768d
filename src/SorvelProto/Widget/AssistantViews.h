#pragma once

#include "Agent/Agent.h"
#include "Library/Item.h"
#include "Tasks/ProtoTask.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace sorvel::proto {

// What the widget's assistant views show of the feed, kept here as plain functions so they can be
// read as tables.
namespace AssistantRules {

// The titles under which an answer's sources are named: the short record title, and it with
// " · " and the source's time, and with " · " and its day.
QSet<QString> sourceTitles(const Agent::Card& card);
// The card's actions but those repeating a source and "Открыть чат".
QList<Agent::Action> offeredActions(const Agent::Card& card);
// The answer under the question shown on the search page: the newest answer after the newest
// question card whose first line is that question, else the newest answer; none without a question.
std::optional<qsizetype> latestAnswer(const QList<Agent::Card>& cards, const std::optional<QString>& question);

// The search page's one context button, the first case that applies.
enum class ContextButton { none, newQuestion, toDialogue, moment };
ContextButton contextButton(bool scopeOpen, bool hasQuestion, std::optional<int> savedMoment,
                            std::optional<int> savedRecord);
QString contextButtonTitle(ContextButton button, std::optional<int> savedMoment);

// The state row's line with nothing recording or processing.
QString idleLine(int today, int overdue);
// The user's open tasks due today and overdue at `now`.
QString idleLine(const QList<ProtoTask>& tasks, const QDateTime& now);

// The composer keeps this many characters: the dialogue's form more than the widget's.
constexpr int chatLimit = 1200;
constexpr int widgetLimit = 220;
QString limitDraft(const QString& text, bool chat);
// The feed kinds the panel and the dialogue draw.
bool panelShows(Agent::Card::Kind kind);
bool dialogueShows(Agent::Card::Kind kind);
QString kindName(Agent::Card::Kind kind);

// The ask card's rows: the choices of several people, then those of one, each in the feed's order;
// a choice of nobody is not offered.
QList<Agent::AskOption> askGroups(const QList<Agent::AskOption>& options);
QList<Agent::AskOption> askSingles(const QList<Agent::AskOption>& options);
// "Готово", or "Готово · n" with n people ticked.
QString confirmTitle(qsizetype ticked);

// Where the assistant looks: the scope's name, "Все записи" without one.
QString scopeTitle(const std::optional<Agent::Context>& context);
// Two scopes are the same by kind and payload; titles do not count.
bool sameScope(const std::optional<Agent::Context>& a, const std::optional<Agent::Context>& b);
struct ScopeRow {
    QString title;
    std::optional<Agent::Context> context;
    bool disabled = false;
};
// All records, the first four records, then "Эта встреча" for the widget's saved record when it is
// stored and not among them, else "Текущая встреча" (not yet a choice) while recording.
QList<ScopeRow> scopeRows(const QList<Item>& recorded, std::optional<int> savedRecord, bool recording);

} // namespace AssistantRules

// The assistant's feed for the widget's views: the cards as maps, the question state and the live
// access, and what their buttons do. Actions and sources run only by the card and the id the feed
// gave them.
class AssistantViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    // The cards the assistant panel draws, and those of the dialogue.
    Q_PROPERTY(QVariantList panelCards READ panelCards NOTIFY cardsChanged)
    Q_PROPERTY(QVariantList dialogueCards READ dialogueCards NOTIFY cardsChanged)
    Q_PROPERTY(int count READ count NOTIFY cardsChanged)
    // A question card is in the feed.
    Q_PROPERTY(bool hasQuestion READ hasQuestion NOTIFY cardsChanged)
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)
    Q_PROPERTY(bool liveAllowed READ liveAllowed NOTIFY liveChanged)
    Q_PROPERTY(bool livePending READ livePending NOTIFY liveChanged)
    Q_PROPERTY(bool liveSession READ liveSession NOTIFY liveChanged)
    // Moves on whenever the user's tasks change, for the idle line.
    Q_PROPERTY(int tasksRevision READ tasksRevision NOTIFY tasksChanged)
    // The ask card's choices as {id, title, on}, and how many people are ticked.
    Q_PROPERTY(QVariantList askGroups READ askGroups NOTIFY askChanged)
    Q_PROPERTY(QVariantList askSingles READ askSingles NOTIFY askChanged)
    Q_PROPERTY(int chosenCount READ chosenCount NOTIFY askChanged)
    // The scope picker's name and its options as {title, disabled, selected}.
    Q_PROPERTY(QString scopeTitle READ scopeTitle NOTIFY scopeChanged)
    Q_PROPERTY(QVariantList scopeRows READ scopeRows NOTIFY scopeChanged)

public:
    static AssistantViews& shared();
    static AssistantViews* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] QVariantList cards() const;
    [[nodiscard]] QVariantList panelCards() const;
    [[nodiscard]] QVariantList dialogueCards() const;
    [[nodiscard]] bool hasQuestion() const;
    [[nodiscard]] int count() const;
    [[nodiscard]] bool asking() const;
    [[nodiscard]] bool liveAllowed() const;
    [[nodiscard]] bool livePending() const;
    [[nodiscard]] bool liveSession() const;
    [[nodiscard]] int tasksRevision() const { return m_tasksRevision; }
    [[nodiscard]] QVariantList askGroups() const;
    [[nodiscard]] QVariantList askSingles() const;
    [[nodiscard]] int chosenCount() const;
    [[nodiscard]] QString scopeTitle() const;
    [[nodiscard]] QVariantList scopeRows() const;

    Q_INVOKABLE void ask(const QString& text);
    Q_INVOKABLE void cancelAsk();
    Q_INVOKABLE void markSeen();
    Q_INVOKABLE void dismiss(const QString& cardID);
    Q_INVOKABLE void runAction(const QString& cardID, const QString& actionID);
    Q_INVOKABLE void openSource(const QString& cardID, int index);
    Q_INVOKABLE void requestLiveAccess();
    Q_INVOKABLE void revokeLiveAccess();
    // The state row's tools: a mark, or a screenshot into the running session; each taps.
    Q_INVOKABLE void markMoment();
    Q_INVOKABLE void shoot();
    // The ask card: ticks or unticks the people of the choice with this id; shows those ticked.
    Q_INVOKABLE void toggleChoice(const QString& optionID);
    Q_INVOKABLE void confirmWhom();
    // The scope of the option at this row of scopeRows; the options close and the widget's
    // question goes.
    Q_INVOKABLE void chooseScope(int row);
    Q_INVOKABLE QString confirmTitle() const { return AssistantRules::confirmTitle(chosenCount()); }

    // The search page's answer for the question shown (undefined for none): an empty map for none.
    Q_INVOKABLE QVariantMap latestAnswer(const QVariant& question) const;
    // {kind: "none"|"newQuestion"|"toDialogue"|"moment", title}.
    Q_INVOKABLE QVariantMap contextButton(bool scopeOpen, bool hasQuestion, const QVariant& savedMoment,
                                          const QVariant& savedRecord) const;
    Q_INVOKABLE QString idleLine() const;
    Q_INVOKABLE QString limitDraft(const QString& text, bool chat) const { return AssistantRules::limitDraft(text, chat); }

    static QVariantMap cardMap(const Agent::Card& card);

Q_SIGNALS:
    void cardsChanged();
    void askingChanged();
    void liveChanged();
    void tasksChanged();
    void askChanged();
    void scopeChanged();

private:
    explicit AssistantViews(QObject* parent);
    [[nodiscard]] const Agent::Card* find(const QString& cardID) const;

    int m_tasksRevision = 0;
    std::optional<int> m_savedRecord;
};

} // namespace sorvel::proto
