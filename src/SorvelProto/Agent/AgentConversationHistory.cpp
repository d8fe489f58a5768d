#include "Agent/AgentConversationHistory.h"

namespace sorvel::proto {

void AgentConversationHistory::append(const QString& question, const QString& answer,
                                      const AgentPrivacyScope& scope) {
    std::optional<QUuid> session;
    if (scope.live) session = scope.live->sessionID;
    turns.append({question, answer, session});
    while (turns.size() > std::max(0, limit)) turns.removeFirst();
}

QList<std::pair<QString, QString>> AgentConversationHistory::pairs(const AgentPrivacyScope& scope) {
    turns.removeIf([&](const AgentConversationTurn& turn) {
        if (!turn.liveSession) return false;
        return !scope.live || *turn.liveSession != scope.live->sessionID;
    });
    QList<std::pair<QString, QString>> result;
    for (const AgentConversationTurn& turn : turns) result.append({turn.question, turn.answer});
    return result;
}

void AgentConversationHistory::discardLive() {
    turns.removeIf([](const AgentConversationTurn& turn) { return turn.liveSession.has_value(); });
}

} // namespace sorvel::proto
