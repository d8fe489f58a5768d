#pragma once

#include "Agent/AgentTurnSending.h"
#include "SorvelAPI/APIClient.h"

#include <functional>

namespace sorvel::proto {

// One step as POST "/api/agent/turn" through the server client: compact JSON, bearer with one
// refresh, 180 s without a byte ends it.
class APIAgentTurnSender final : public AgentTurnSending {
public:
    static constexpr double timeoutSeconds = 180;

    // scale multiplies the time-out (tests shorten it); empty: 1.
    explicit APIAgentTurnSender(std::function<api::APIClient()> client, std::function<double()> scale = {});

    QCoro::Task<AgentTurnReply> turn(nlohmann::json messages, nlohmann::json tools, int maxTokens,
                                     std::stop_token stop) override;

    // The request the step sends; throws nlohmann's error for a value with no JSON form.
    static api::APIEndpoint<AgentTurnReply> endpoint(const nlohmann::json& messages, const nlohmann::json& tools,
                                                     int maxTokens, double timeout = timeoutSeconds);

private:
    std::function<api::APIClient()> m_client;
    std::function<double()> m_scale;
};

} // namespace sorvel::proto
