#include "ConnectionsRecords.h"

#include "SorvelAPI/APIRequestBuilder.h"
#include "SorvelStorage/JsonCodec.h"

namespace sorvel::proto {
namespace {

using api::APIEndpoint;
using api::HTTPMethod;
using sorvel::json::field;
using sorvel::json::optionalField;

const api::APIAuthRequirement bearer = api::APIAuthRequirement::bearer(true);
const QString path = QStringLiteral("/api/integrations/connections");

api::APIHeaders jsonHeaders() {
    return {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
}

} // namespace

std::optional<Assistant> ConnectionItem::assistant() const {
    static const QString prefix = QStringLiteral("key:");
    if (kind != QStringLiteral("key") || !clientID.startsWith(prefix)) return std::nullopt;
    return Assistants::fromRawValue(clientID.mid(prefix.size()));
}

QString ConnectionItem::title() const {
    const QString trimmed = clientName.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Помощник") : trimmed;
}

void from_json(const nlohmann::json& json, ConnectionItem& item) {
    ConnectionItem read;
    read.id = field<QString>(json, "id");
    read.clientID = field<QString>(json, "client_id");
    read.clientName = field<QString>(json, "client_name");
    read.device = optionalField<QString>(json, "device");
    for (const QString& scope : field<std::vector<QString>>(json, "scopes"))
        read.scopes.append(scope);
    read.createdAt = optionalField<QString>(json, "created_at");
    read.lastUsedAt = optionalField<QString>(json, "last_used_at");
    read.lastToolAt = optionalField<QString>(json, "last_tool_at");
    read.toolCalls = field<qint64>(json, "tool_calls");
    read.revokedAt = optionalField<QString>(json, "revoked_at");
    read.status = field<QString>(json, "status");
    read.kind = optionalField<QString>(json, "kind");
    read.expiresAt = optionalField<QString>(json, "expires_at");
    item = std::move(read);
}

void from_json(const nlohmann::json& json, ConnectionsDTO& reply) {
    reply.items = field<std::vector<ConnectionItem>>(json, "items");
    reply.mcpEndpoint = field<QString>(json, "mcp_endpoint");
}

QByteArray ConnectionKeyRequest::encoded() const {
    const nlohmann::ordered_json body{
        {"client", client.toStdString()}, {"name", name.toStdString()}, {"device", device.toStdString()}};
    return QByteArray::fromStdString(body.dump());
}

void from_json(const nlohmann::json& json, ConnectionKeyDTO& reply) {
    ConnectionKeyDTO read;
    read.connection = field<ConnectionItem>(json, "connection");
    read.token = field<QString>(json, "token");
    for (const auto& [name, value] : field<std::map<std::string, QString>>(json, "headers"))
        read.headers.insert(QString::fromStdString(name), value);
    read.mcpEndpoint = field<QString>(json, "mcp_endpoint");
    reply = std::move(read);
}

void from_json(const nlohmann::json& json, ConnectionLinkDTO& reply) {
    reply.url = field<QString>(json, "url");
    reply.expiresIn = field<qint64>(json, "expires_in");
}

namespace ConnectionsEndpoints {

APIEndpoint<ConnectionsDTO> list() {
    return APIEndpoint<ConnectionsDTO>(HTTPMethod::get, path, {}, {}, std::nullopt, bearer, std::nullopt);
}

APIEndpoint<ConnectionKeyDTO> issue(const ConnectionKeyRequest& request) {
    return APIEndpoint<ConnectionKeyDTO>(HTTPMethod::post, path, {}, jsonHeaders(), request.encoded(), bearer,
                                         std::nullopt);
}

APIEndpoint<api::BinaryResponse> remove(const QString& id) {
    return APIEndpoint<api::BinaryResponse>(HTTPMethod::delete_,
                                            path + QLatin1Char('/') + api::APIRequestBuilder::pathSegment(id),
                                            {}, {}, std::nullopt, bearer, std::nullopt);
}

APIEndpoint<ConnectionLinkDTO> browserLink() {
    const nlohmann::ordered_json body{{"next", "/mcp/ready"}};
    return APIEndpoint<ConnectionLinkDTO>(HTTPMethod::post, QStringLiteral("/api/auth/browser-link"), {},
                                          jsonHeaders(), QByteArray::fromStdString(body.dump()), bearer,
                                          std::nullopt);
}

} // namespace ConnectionsEndpoints
} // namespace sorvel::proto
