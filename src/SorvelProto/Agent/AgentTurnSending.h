#pragma once

#include "Agent/AgentTurnReply.h"

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>
#include <stop_token>

namespace sorvel::proto {

// Sends one model step of a turn: the conversation so far, the tools and the token limit.
class AgentTurnSending {
public:
    virtual ~AgentTurnSending() = default;
    // Fails with what the transport fails with; a stop request aborts the step.
    virtual QCoro::Task<AgentTurnReply> turn(nlohmann::json messages, nlohmann::json tools, int maxTokens,
                                             std::stop_token stop) = 0;
};

} // namespace sorvel::proto
