#pragma once

#include "Assistant.h"
#include "SorvelAPI/APIEndpoint.h"
#include "SorvelAPI/APIResponses.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace sorvel::proto {

// One connection of the account as the server lists it; read strictly (a required key missing or
// a value of the wrong type fails the whole reply).
struct ConnectionItem {
    QString id;
    QString clientID;
    QString clientName;
    std::optional<QString> device;
    QStringList scopes;
    std::optional<QString> createdAt;
    std::optional<QString> lastUsedAt;
    std::optional<QString> lastToolAt;
    qint64 toolCalls = 0;
    std::optional<QString> revokedAt;
    QString status;
    std::optional<QString> kind;
    std::optional<QString> expiresAt;

    // Made by key for one of the assistants: kind "key" and client id "key:<raw value>".
    [[nodiscard]] std::optional<Assistant> assistant() const;
    // The client name trimmed, "Помощник" when nothing is left.
    [[nodiscard]] QString title() const;

    friend bool operator==(const ConnectionItem&, const ConnectionItem&) = default;
};
void from_json(const nlohmann::json& json, ConnectionItem& item);

struct ConnectionsDTO {
    std::vector<ConnectionItem> items;
    QString mcpEndpoint;
};
void from_json(const nlohmann::json& json, ConnectionsDTO& reply);

struct ConnectionKeyRequest {
    QString client;
    QString name;
    QString device;
    [[nodiscard]] QByteArray encoded() const;
};

struct ConnectionKeyDTO {
    ConnectionItem connection;
    QString token;
    QMap<QString, QString> headers;
    QString mcpEndpoint;
};
void from_json(const nlohmann::json& json, ConnectionKeyDTO& reply);

struct ConnectionLinkDTO {
    QString url;
    qint64 expiresIn = 0;
};
void from_json(const nlohmann::json& json, ConnectionLinkDTO& reply);

// Bearer with one refresh and the client's 60 s idle time-out. An id that would leave its path
// segment (empty, ".", "..", control characters) fails with APIError::transport before sending.
namespace ConnectionsEndpoints {
api::APIEndpoint<ConnectionsDTO> list();
api::APIEndpoint<ConnectionKeyDTO> issue(const ConnectionKeyRequest& request);
api::APIEndpoint<api::BinaryResponse> remove(const QString& id);
// {"next": "/mcp/ready"}.
api::APIEndpoint<ConnectionLinkDTO> browserLink();
} // namespace ConnectionsEndpoints

} // namespace sorvel::proto
