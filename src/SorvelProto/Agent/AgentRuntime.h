#pragma once

#include "Agent/Agent.h"
#include "Services/AgentPrivacyScope.h"
#include "Agent/AgentTurnSending.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>

namespace sorvel::proto {

// One assistant turn on the product's server: the question with a fixed system prompt and a
// context block, up to eight model steps with tool calls in between, under the turn's privacy
// scope, checked before and after every step and tool call. Main thread only; one turn at a time.
class AgentRuntime : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QString unavailable READ unavailableText NOTIFY unavailableChanged)

public:
    // A question the user typed: the text, the title of what they look at, earlier exchanges.
    struct Said {
        QString text;
        std::optional<QString> context;
        QList<std::pair<QString, QString>> history;
    };
    // The automatic events, which never reach the server.
    struct CallStarted {
        QStringList names;
    };
    struct SummaryReady {
        int item = 0;
        QString title;
    };
    struct Morning {};
    using Event = std::variant<Said, CallStarted, SummaryReady, Morning>;

    using ToolRunner = std::function<QCoro::Task<QString>(QString name, QString arguments, AgentPrivacyScope scope)>;
    using CardSink = std::function<void(Agent::Card)>;

    static constexpr int maxSteps = 8;
    static constexpr int maxTokens = 1500;
    static constexpr std::chrono::seconds budget{120};
    static inline const QString modelKey = QStringLiteral("sorvel.proto.agent.model");
    static inline const QString refusedReason = QStringLiteral("сервер не принимает ходы агента");

    // Empty override and runner: consult the account, and run AgentTools::run.
    explicit AgentRuntime(std::shared_ptr<AgentTurnSending> sender, std::function<bool()> availabilityOverride = {},
                          ToolRunner toolRunner = {}, QObject* parent = nullptr);
    static AgentRuntime& shared();
    // Stops the running turn and forgets a server's refusal, the sender, the tool runner and the
    // availability put in place, as a new start would. For tests, whose shared runtime outlives
    // each of them.
    void reset();

    [[nodiscard]] bool available() const;
    // The preference: a stored bool, else true. Never written here.
    [[nodiscard]] static bool enabled();
    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] const std::optional<QString>& unavailable() const { return m_unavailable; }
    [[nodiscard]] QString unavailableText() const { return m_unavailable.value_or(QString()); }
    [[nodiscard]] bool hasCardSink() const { return bool(m_cardSink); }

    // The text to show, or nothing. Never throws.
    QCoro::Task<std::optional<QString>> run(Event event, std::optional<AgentPrivacyScope> scope = std::nullopt,
                                            CardSink cards = {});
    // Stops the running turn at its next check; it returns nothing and journals nothing.
    void cancel();
    // A card a tool made: to the turn's sink, else to the feed as a fresh card.
    void deliver(Agent::Card card);

    void setSender(std::shared_ptr<AgentTurnSending> sender) { m_sender = std::move(sender); }
    void setToolRunner(ToolRunner runner);
    void setAvailabilityOverride(std::function<bool()> availability) { m_availabilityOverride = std::move(availability); }

    static QString systemPrompt();
    static QString prompt(const Event& event);
    static QString label(const Event& event);
    static QString visibleText(const QString& text, const QStringList& warnings);
    // The context block of the user message; reads the clock.
    static QString contextText(const AgentPrivacyScope& scope);

Q_SIGNALS:
    void runningChanged();
    void unavailableChanged();
    void cardSinkChanged();

private:
    QCoro::Task<std::optional<QString>> turn(Said said, AgentPrivacyScope scope, std::stop_token stop);
    void noteFailure(const std::exception_ptr& failure);
    void setRunning(bool running, CardSink sink);

    std::shared_ptr<AgentTurnSending> m_sender;
    std::function<bool()> m_availabilityOverride;
    ToolRunner m_toolRunner;
    CardSink m_cardSink;
    bool m_running = false;
    std::optional<QString> m_unavailable;
    std::stop_source m_stop;
};

} // namespace sorvel::proto
