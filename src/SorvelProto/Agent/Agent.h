#pragma once

#include "Agent/AgentConversationHistory.h"
#include "Chats/ChatTurn.h"
#include "Library/LibraryHooks.h"
#include "Library/Voice.h"
#include "Notices/Notice.h"
#include "SorvelStorage/Clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>

namespace sorvel::proto {

struct AgentLiveConsentRequest;

// The assistant's card feed: at most 20 cards in posting order, newest last; the cards posted
// loudly while the widget is closed, and the newest of them shown as a passing peek for 4.5 s.
// Nothing of it is stored. Main thread only.
class Agent : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY cardsChanged)
    Q_PROPERTY(int unread READ unread NOTIFY unreadChanged)
    // The peek card's title; empty while none shows.
    Q_PROPERTY(QString peekTitle READ peekTitle NOTIFY peekChanged)
    // A typed question is being answered.
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)

public:
    struct Line {
        QUuid id = QUuid::createUuid();
        QString text;
        // A warning line.
        bool warn = false;
    };

    struct Action {
        QUuid id = QUuid::createUuid();
        QString title;
        std::function<void()> run;
    };

    // What the next question is about: a person or a record, with the title the scope shows.
    struct Context {
        enum class Kind { person, record };
        Kind kind = Kind::record;
        QUuid person;
        qint64 record = 0;
        QString title;

        friend bool operator==(const Context&, const Context&) = default;
    };

    // A choice of the question "С кем сейчас встреча?": "series:", "project:" or "person:" and a key.
    struct AskOption {
        QString id;
        QString title;
        QList<QUuid> people;

        friend bool operator==(const AskOption&, const AskOption&) = default;
    };

    struct Card {
        enum class Kind { person, ask, brief, post, question, answer, mark, shot, status };

        QUuid id = QUuid::createUuid();
        Kind kind = Kind::post;
        QString title;
        std::optional<QString> subtitle;
        QList<Line> lines;
        QList<Action> actions;
        QList<AnswerSource> sources;
        std::optional<QUrl> image;
        QDateTime at = QDateTime::currentDateTime();

        // "HH:mm" of `at`.
        [[nodiscard]] QString clock() const;
    };

    // What the feed takes from the rest of the application; tests replace members.
    struct Parts {
        // The widget's assistant panel is open (the user sees the feed).
        std::function<bool()> panelVisible;
        // The peek's 4.5 s wait: monotonic, so time asleep does not count.
        Clock clock;
        std::function<void(NoticeKind kind, const QString& title, const QString& detail)> notice;
        // Sound.ready played for a post, Sound.mark tapped for a mark.
        std::function<void()> postSound;
        std::function<void()> markSound;
        // Sound.expand tapped after an agent answer.
        std::function<void()> answerSound;
        // Sound.tab tapped when a choice of the ask card is ticked or unticked.
        std::function<void()> toggleSound;

        static Parts live();
    };

    static constexpr int limit = 20;
    static constexpr std::chrono::milliseconds peekTime{4500};
    static constexpr std::chrono::seconds askDelay{30};

    static Agent& shared();
    void setParts(Parts parts) { m_parts = std::move(parts); }
    // The shell's hooks the feed fills: the widget's peek and unread count, its mark-seen, and the
    // recording's marks.
    static void fillHooks();

    // Adds the card; a loud post also counts it unread and peeks while the widget is closed,
    // posts a notice (but for marks, shots and status cards) and plays the post sound.
    void post(Card card, bool quiet = false);
    // The user has looked at the feed.
    Q_INVOKABLE void markSeen();
    // Removes every card with that card's id.
    void dismiss(const QUuid& id);
    // The card "Важное на <clock>" for a marked second, quietly, with a tap.
    void noteMark(int second);

    // ---- The live consent, the summary card and the history ----
    static inline const QString consentTitle = QStringLiteral("Разрешить AI текущий разговор?");
    // The widget's live-access row: asks in a quiet consent card, or says why not.
    Q_INVOKABLE void requestLiveContextAccess();
    // Drops the grant, the live history and the consent cards; tells the user when asked to and
    // access had been allowed.
    void revokeLiveContextAccess(bool notify);
    // A recording or captions session began or ended.
    void liveSessionChanged();
    void removeLiveConsentCards();
    // "Разбор готов" for a server summary: the user's tasks, the others', open questions, a decision.
    void summaryReady(int item, const QString& title, const QStringList& decisions, const QStringList& points,
                      const QList<std::pair<QString, std::optional<QString>>>& actions, const QList<Voice>& voices);
    QList<std::pair<QString, QString>> modelHistory(const AgentPrivacyScope& scope);

    // ---- The day and the recordings ----
    static inline const QString briefDayKey = QStringLiteral("sorvel.proto.agent.brief.day");
    // "yyyy-MM-dd" of the date in the local zone.
    static QString dayKey(const QDateTime& date);
    // The morning brief, at most once a calendar day: meetings by rhythm, today's, overdue and
    // due follow-up tasks.
    void dayStarted();
    void recordingStarted();
    void recordingStopped();
    // The quiet status card "Запись пошла" or "Запись остановлена".
    void noteRecording(bool started);
    // A call began in the conference application: its guests are looked at at once, after 10 and
    // 20 s, then every 10 s while it uses audio and every 60 s from the twelfth look.
    void callDetected();
    // One look at the conference log's current meeting: known guests get their card.
    void lookAtCall();
    // "С кем сейчас встреча?" with the regular meetings, teams and recent people as choices.
    void askWhom();
    // Posts the question with these choices and no ticks; nothing without a choice.
    void askWhom(QList<AskOption> options);
    [[nodiscard]] const QList<AskOption>& askOptions() const { return m_askOptions; }
    [[nodiscard]] const QSet<QUuid>& chosen() const { return m_chosen; }
    [[nodiscard]] const QSet<QString>& unknownPeers() const { return m_unknownPeers; }
    [[nodiscard]] bool isChosen(const AskOption& option) const;
    void toggle(const AskOption& option);
    // Shows the people ticked on the ask card, which goes.
    void confirmWhom();

    // ---- People ----
    // Names from the call log and the people store go into card titles as one plain line: control
    // characters become spaces.
    static QString plainLine(QString text);
    // The person's card from their dossier, not posted.
    static Card personCard(const Person& person);
    // Posts the person's card once until the call or recording ends; the question "С кем сейчас
    // встреча?" goes.
    void show(const Person& person);
    // Up to three people one card each; more in one "На встрече: n" card.
    void showAll(QList<Person> people);

    // Sign-out: the feed, the history and any question go, so nothing reaches the next account.
    void forgetAccount();

    // ---- Questions ----
    // A typed question: a question card at once, then one agent turn and its answer card.
    Q_INVOKABLE void ask(const QString& text);
    // Stops the question being answered: "Ответ остановлен" with "Повторить".
    Q_INVOKABLE void cancelAsk();
    [[nodiscard]] bool asking() const { return m_asking; }
    [[nodiscard]] const std::optional<Context>& context() const { return m_context; }
    void setContext(std::optional<Context> context);
    // The known people the text names by the stem of their name, in the people's order.
    static QList<Person> peopleNamed(const QString& text);
    // The answer's "#n" source references the turn's memory search showed, each once, at most 3.
    static QList<Action> sourceActions(const QString& answer);
    static QList<AnswerSource> answerSources(const QString& answer);
    void rememberModelAnswer(const QString& question, const QString& answer, const AgentPrivacyScope& scope);
    [[nodiscard]] const AgentConversationHistory& conversationHistory() const { return m_history; }

    [[nodiscard]] const QList<Card>& cards() const { return m_cards; }
    [[nodiscard]] int count() const { return int(m_cards.size()); }
    [[nodiscard]] int unread() const { return m_unread; }
    [[nodiscard]] const std::optional<Card>& peek() const { return m_peek; }
    [[nodiscard]] QString peekTitle() const { return m_peek ? m_peek->title : QString(); }

Q_SIGNALS:
    void cardsChanged();
    void unreadChanged();
    void peekChanged();
    void conversationHistoryChanged();
    void askingChanged();
    void contextChanged();
    void askOptionsChanged();
    void chosenChanged();
    // The application became active; the shell connects it, tests fire it.
    void applicationBecameActive();

private:
    explicit Agent(QObject* parent = nullptr);
    void append(Card card);
    void setUnread(int unread);
    void setPeek(std::optional<Card> peek);
    QCoro::Task<> clearPeekLater(quint64 ticket);
    void confirmLiveContextAccess(const AgentLiveConsentRequest& request);
    void declineLiveContextAccess(const AgentLiveConsentRequest& request);
    void setHistory(AgentConversationHistory history);
    QCoro::Task<> answerByAgent(quint64 serial, QUuid questionID, QString composed, QString question,
                                std::optional<QString> context, AgentPrivacyScope scope, QList<std::pair<QString, QString>> history);
    QCoro::Task<> answerByChat(quint64 serial, QUuid questionID, qsizetype before);
    void askChat(const QString& text, const QUuid& questionID);
    // Whether a card came into the feed after the question's own.
    [[nodiscard]] bool cardAfter(const QUuid& questionID) const;
    void postChatFailure(const QString& text);
    QCoro::Task<> watchCall(quint64 watch);
    QCoro::Task<> askLater(quint64 timer);
    void setChosen(QSet<QUuid> chosen);
    void removeAskCards();
    void setAsking(bool asking);
    void removeThinkingLine(const QUuid& questionID);

    Parts m_parts;
    QList<Card> m_cards;
    int m_unread = 0;
    std::optional<Card> m_peek;
    quint64 m_peekTicket = 0;
    AgentConversationHistory m_history;
    bool m_asking = false;
    quint64 m_questionSerial = 0;
    QString m_questionText;
    QSet<QUuid> m_shownPeople;
    bool m_usesMemoryChat = false;
    std::optional<Context> m_context;
    QList<AskOption> m_askOptions;
    QSet<QUuid> m_chosen;
    QSet<QString> m_unknownPeers;
    // Raised to cancel the running call watch or the ask timer: a task ends when its number moved on.
    quint64 m_callWatch = 0;
    quint64 m_askTimer = 0;
};

} // namespace sorvel::proto
