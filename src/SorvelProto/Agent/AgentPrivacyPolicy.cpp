/*
 * Sorts the agent's tool names into fixed sets and answers whether a scope may use a tool. The
 * sets are built on first use and shared by reference; knownTools is derived from the other three,
 * so a new name belongs in one of those.
 */
#include "Agent/AgentPrivacyPolicy.h"

namespace sorvel::proto::AgentPrivacyPolicy {

const QSet<QString>& baseTools() {
    static const QSet<QString> tools{QStringLiteral("now"),      QStringLiteral("search_memory"),
                                     QStringLiteral("memory_source"), QStringLiteral("add_task"),
                                     QStringLiteral("post_card"), QStringLiteral("draft_message")};
    return tools;
}

const QSet<QString>& liveOnlyTools() {
    static const QSet<QString> tools{QStringLiteral("captions"), QStringLiteral("call_peers")};
    return tools;
}

const QSet<QString>& blockedLocalReadTools() {
    static const QSet<QString> tools{QStringLiteral("people"),     QStringLiteral("person"),
                                     QStringLiteral("tasks"),      QStringLiteral("meetings"),
                                     QStringLiteral("summary"),    QStringLiteral("transcript"),
                                     QStringLiteral("rhythm"),     QStringLiteral("open_record")};
    return tools;
}

const QSet<QString>& knownTools() {
    static const QSet<QString> tools = baseTools() | liveOnlyTools() | blockedLocalReadTools();
    return tools;
}

// Permits by listing: a blocked or unknown name matches neither set and gives false.
// blockedLocalReadTools isn't consulted, so removing a name there grants nothing.
bool allows(const QString& tool, const AgentPrivacyScope& scope) {
    if (baseTools().contains(tool)) return true;
    return scope.isLive() && liveOnlyTools().contains(tool);
}

} // namespace sorvel::proto::AgentPrivacyPolicy
