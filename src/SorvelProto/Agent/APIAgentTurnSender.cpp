/*
 * Turns one step of the agent's conversation into an authorised JSON POST and hands back the
 * decoded reply. The client and the time-out scale are asked for again at each step, so a change
 * in either reaches the next step without a new sender.
 */
#include "Agent/APIAgentTurnSender.h"

namespace sorvel::proto {

APIAgentTurnSender::APIAgentTurnSender(std::function<api::APIClient()> client, std::function<double()> scale)
    : m_client(std::move(client))
    , m_scale(std::move(scale)) {}

api::APIEndpoint<AgentTurnReply> APIAgentTurnSender::endpoint(const nlohmann::json& messages,
                                                              const nlohmann::json& tools, int maxTokens,
                                                              double timeout) {
    const nlohmann::json body{{"messages", messages}, {"tools", tools}, {"max_tokens", maxTokens}};
    // Strict: text that is no UTF-8 throws rather than going out changed.
    const std::string encoded = body.dump();
    api::APIHeaders headers;
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return api::APIEndpoint<AgentTurnReply>(api::HTTPMethod::post, QStringLiteral("/api/agent/turn"), {},
                                            std::move(headers), QByteArray::fromStdString(encoded),
                                            api::APIAuthRequirement::bearer(true), timeout);
}

QCoro::Task<AgentTurnReply> APIAgentTurnSender::turn(nlohmann::json messages, nlohmann::json tools, int maxTokens,
                                                     std::stop_token stop) {
    // A scale of 0.01 makes the time-out 1.8 s. An error thrown while encoding the body surfaces
    // where the returned task is awaited.
    api::APIEndpoint<AgentTurnReply> request = endpoint(messages, tools, maxTokens, timeoutSeconds * (m_scale ? m_scale() : 1.0));
    // Held in the coroutine's frame, so the client outlives the send awaited below.
    const api::APIClient client = m_client();
    auto sending = client.send(std::move(request), std::move(stop));
    co_return co_await std::move(sending);
}

} // namespace sorvel::proto
