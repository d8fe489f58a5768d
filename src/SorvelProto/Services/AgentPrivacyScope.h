#pragma once

#include <QUuid>
#include <optional>

namespace sorvel::proto {

// What the cloud model may read in one turn, fixed when the question is asked: the live
// conversation of one allowed session (its id and the grant's token), or nothing of it (base).
struct AgentPrivacyScope {
    struct Live {
        QUuid sessionID;
        QUuid token;
        friend bool operator==(const Live&, const Live&) = default;
    };

    // Absent: the base scope.
    std::optional<Live> live;

    static AgentPrivacyScope base() { return {}; }
    static AgentPrivacyScope makeLive(const QUuid& sessionID, const QUuid& token) {
        return {Live{sessionID, token}};
    }
    [[nodiscard]] bool isLive() const { return live.has_value(); }

    friend bool operator==(const AgentPrivacyScope&, const AgentPrivacyScope&) = default;
};

} // namespace sorvel::proto
