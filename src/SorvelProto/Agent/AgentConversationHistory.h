#pragma once

#include "Services/AgentPrivacyScope.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace sorvel::proto {

// One exchange of the assistant and the live session it was made under (none: a base scope).
struct AgentConversationTurn {
    QString question;
    QString answer;
    std::optional<QUuid> liveSession;

    friend bool operator==(const AgentConversationTurn&, const AgentConversationTurn&) = default;
};

// The assistant's short question-and-answer history. What was said under a live grant is erased,
// not merely hidden, as soon as a scope that may not see that session asks.
struct AgentConversationHistory {
    QList<AgentConversationTurn> turns;
    int limit = 8;

    // Keeps the newest `limit` exchanges.
    void append(const QString& question, const QString& answer, const AgentPrivacyScope& scope);
    // The exchanges the scope may see, oldest first; the others are removed for good.
    QList<std::pair<QString, QString>> pairs(const AgentPrivacyScope& scope);
    void discardLive();

    friend bool operator==(const AgentConversationHistory&, const AgentConversationHistory&) = default;
};

} // namespace sorvel::proto
