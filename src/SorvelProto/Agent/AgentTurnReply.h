#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace sorvel::proto {

// The model's next message for one step of a turn: a final text, or tool calls.
struct AgentTurnReply {
    struct Message {
        struct Call {
            struct Function {
                QString name;
                // The argument object as JSON text, passed back exactly as received.
                QString arguments;
                friend bool operator==(const Function&, const Function&) = default;
            };
            QString id;
            Function function;
            friend bool operator==(const Call&, const Call&) = default;
        };
        std::optional<QString> content;
        std::optional<QList<Call>> toolCalls;
        friend bool operator==(const Message&, const Message&) = default;
    };

    Message message;
    // Kept, never acted on.
    std::optional<qint64> credits;

    friend bool operator==(const AgentTurnReply&, const AgentTurnReply&) = default;
};

// DecodingError for a missing "message", a call without "id" or "function", or "arguments" that
// are not text.
void from_json(const nlohmann::json& json, AgentTurnReply& reply);

} // namespace sorvel::proto
