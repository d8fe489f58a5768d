#pragma once

#include "ChatTurn.h"
#include "Library/ListRows.h"
#include "SorvelAPI/ChatRecords.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The memory chat: the account's chats, the open conversation, the composer's draft, the thinking
// line and the exchange with the server's chat family. Bound to the account: every task captures
// the session and drops its outcome after forgetAccount. Questions are told apart by a serial, chat
// loads by a serial of their own, so a late reply never lands on a newer question or another chat.
// Main thread only.
class ChatState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool limitBlocked READ limitBlocked NOTIFY changed)
    // [{id, title, titleShort, last, when, sources, sourcesLine}] in the server's order.
    Q_PROPERTY(QVariantList list READ listRows NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString failure READ failureText NOTIFY changed)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(QString thinking READ thinkingText NOTIFY changed)
    Q_PROPERTY(bool isThinking READ isThinking NOTIFY changed)
    // The turns the screen shows (the demo conversation while there are none and demo data is on):
    // [{id, mine, text, failed, rating ("up"/"down"/""), sources: [{time, record, day, hint}]}].
    Q_PROPERTY(QVariantList shownTurns READ shownTurnRows NOTIFY changed)
    // The header of the chat picked in the list (AppState.chat), or of no chat.
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY changed)
    Q_PROPERTY(QString headerSubtitle READ headerSubtitle NOTIFY changed)
    // The composer's counter line, and whether the volume left is low (it is then in the accent).
    Q_PROPERTY(QString counter READ counter NOTIFY changed)
    Q_PROPERTY(bool counterLow READ counterLow NOTIFY changed)

public:
    static constexpr int listLimit = 100;
    static constexpr int messageLimit = 200;
    static constexpr int titleLength = 60;
    static inline const QString cancelledNotice = QStringLiteral("Вопрос отменён. Он не списан - можно спросить заново");
    static inline const QString unsavedNotice =
        QStringLiteral("Этот ответ ещё не сохранён на сервере - оценку отправить некуда");

    static ChatState& shared();
    static ChatState* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] bool limitBlocked() const { return m_limitBlocked; }
    [[nodiscard]] const QList<ChatItem>& list() const { return m_list; }
    [[nodiscard]] bool live() const { return m_live; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] QString failureText() const { return m_failure.value_or(QString()); }
    [[nodiscard]] const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft);
    [[nodiscard]] const std::optional<QString>& thinking() const { return m_thinking; }
    [[nodiscard]] QString thinkingText() const { return m_thinking.value_or(QString()); }
    [[nodiscard]] bool isThinking() const { return m_thinking.has_value(); }
    [[nodiscard]] const QList<ChatTurn>& turns() const { return m_turns; }
    [[nodiscard]] const std::optional<QString>& openChatID() const { return m_openChatID; }
    [[nodiscard]] QList<ChatTurn> shownTurns() const;
    [[nodiscard]] QVariantList listRows() const;
    [[nodiscard]] QVariantList shownTurnRows() const;
    [[nodiscard]] QString headerTitle() const;
    [[nodiscard]] QString headerSubtitle() const;
    [[nodiscard]] QString counter() const;
    [[nodiscard]] bool counterLow() const;

    Q_INVOKABLE void send();
    // Asks the text as the user's next turn without touching the draft (the assistant's widget
    // asks this way); false when refused: empty, a question already thinking, or the usage limit.
    bool ask(const QString& text);
    Q_INVOKABLE void cancelQuestion();
    Q_INVOKABLE void loadChats();
    void forgetAccount();
    Q_INVOKABLE void open(const QString& id);
    Q_INVOKABLE void startNewChat();
    Q_INVOKABLE void retry(int id);
    Q_INVOKABLE void askAgain();
    void rate(const ChatTurn& turn, api::ChatMessageFeedback feedback);
    // From QML: the turn by id, "up" or "down".
    Q_INVOKABLE void rate(int id, const QString& feedback);
    // The answer actions and the source chips, by the shown turn's id.
    Q_INVOKABLE void copy(int id);
    Q_INVOKABLE void readAloud(int id);
    Q_INVOKABLE void openSource(int id, int index);

    static const QList<ChatTurn>& demo();
    // The chat list's first entries: the sample chat while demo data is on.
    static QList<ChatItem> initialList();

    // The pure rules.
    static QList<AnswerSource> sources(const std::vector<api::ChatMessageSourceResponse>& given);
    static qint64 sourceID(const QString& episodeID);
    static ChatItem item(const api::ChatSummaryResponse& summary, const QDateTime& now = QDateTime::currentDateTime());
    static QString when(const QString& text, const QDateTime& now = QDateTime::currentDateTime());
    static QString message(std::exception_ptr error);
    // "1 ЗАПИСЬ В ОТВЕТАХ · 14:52" for a chat, the fixed line without one.
    static QString subtitle(const std::optional<ChatItem>& chat);
    // "21 запись в ответах"
    static QString sourcesLine(int sources);
    static QString messagesLine(int count);

    // Tasks in flight, for tests to wait on.
    [[nodiscard]] int running() const { return m_running; }

Q_SIGNALS:
    void changed();
    void draftChanged();

private:
    ChatState();

    QCoro::Task<> runLoad(QUuid session);
    // The list load itself: nothing on success, the failure's text otherwise; state applied only
    // while the session holds.
    QCoro::Task<std::optional<QString>> fetchList(QUuid session);
    void askServer(const QString& text, int turn);
    bool submit(const QString& text, bool fromDraft);
    QCoro::Task<> runQuestion(QString text, int turn, int serial, QUuid session);
    QCoro::Task<QString> currentChatID(QString text, int serial, QUuid session);
    QCoro::Task<> runOpen(QString id, int serial, QUuid session);
    // The chat picked in the list (AppState.chat) whose messages are not the ones shown: they are
    // loaded, as the list of a new account or a list read again finds it there.
    void showPickedChat();
    QCoro::Task<> runRate(QString chatID, QString messageID, int turn, std::optional<api::ChatMessageFeedback> rating,
                          std::optional<api::ChatMessageFeedback> previous, QUuid session);
    QCoro::Task<> runDemoAnswer(QUuid session);
    void demoAnswer();
    void answerOrFail(const QString& text, int turn);
    void markFailed(int id);
    // Ends the running question, if any: its reply and error are dropped from here on.
    void dropQuestion();
    [[nodiscard]] std::optional<ChatItem> pickedChat() const;
    [[nodiscard]] const ChatTurn* shownTurn(int id) const;

    bool m_limitBlocked = false;
    QList<ChatItem> m_list;
    bool m_live = false;
    bool m_loading = false;
    std::optional<QString> m_failure;
    QString m_draft;
    std::optional<QString> m_thinking;
    QList<ChatTurn> m_turns;
    int m_nextID = 100;
    std::optional<QString> m_openChatID;
    // Whether a server question is running; cancel acts only then.
    bool m_question = false;
    int m_questionSerial = 0;
    int m_loadSerial = 0;
    QUuid m_session = QUuid::createUuid();
    int m_running = 0;
};

} // namespace sorvel::proto
