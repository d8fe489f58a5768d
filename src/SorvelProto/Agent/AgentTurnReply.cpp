/*
 * Decodes one model reply from JSON into AgentTurnReply; nlohmann::json finds from_json by
 * argument-dependent lookup when a caller asks for that type. The message is decoded strictly with
 * a growing key path, so an error tells where it sits, such as message, tool_calls, 0, function,
 * name. The credits are read leniently.
 */
#include "Agent/AgentTurnReply.h"

#include "SorvelStorage/JsonCodec.h"

namespace sorvel::proto {
namespace {

using sorvel::json::field;
using sorvel::json::optionalField;

AgentTurnReply::Message::Call callOf(const nlohmann::json& json, const QStringList& path) {
    AgentTurnReply::Message::Call call;
    call.id = field<QString>(json, "id", path);
    const auto function = field<nlohmann::json>(json, "function", path);
    const QStringList inner = path + QStringList{QStringLiteral("function")};
    call.function.name = field<QString>(function, "name", inner);
    call.function.arguments = field<QString>(function, "arguments", inner);
    return call;
}

} // namespace

void from_json(const nlohmann::json& json, AgentTurnReply& reply) {
    const auto message = field<nlohmann::json>(json, "message");
    const QStringList path{QStringLiteral("message")};
    reply.message.content = optionalField<QString>(message, "content", path);
    reply.message.toolCalls.reset();
    // A reply without the list keeps toolCalls at nullopt, while an empty array gives an engaged
    // but empty list.
    if (const auto calls = optionalField<nlohmann::json>(message, "tool_calls", path)) {
        if (!calls->is_array())
            throw DecodingError(DecodingError::Kind::typeMismatch, path + QStringList{QStringLiteral("tool_calls")},
                                QStringLiteral("Expected an array"));
        QList<AgentTurnReply::Message::Call> list;
        for (std::size_t i = 0; i < calls->size(); ++i)
            list.append(callOf((*calls)[i], path + QStringList{QStringLiteral("tool_calls"), QString::number(i)}));
        reply.message.toolCalls = std::move(list);
    }
    const auto credits = json.find("credits");
    reply.credits.reset();
    // A fraction, text or null leaves credits empty instead of failing the whole reply.
    if (credits != json.end() && credits->is_number_integer()) reply.credits = credits->get<qint64>();
}

} // namespace sorvel::proto
