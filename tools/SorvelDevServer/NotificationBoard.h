#pragma once

#include "ServerDoubles/HttpMessages.h"
#include "ServerDoubles/HttpStream.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace sorvel::devserver {

// Each account's notifications: the list ("/api/notifications" with limit, cursor, only_unread),
// marking one or all read, and the live stream ("/api/notifications/stream"), which gets a
// "notification" event for each one posted and "read" / "read_all" events for the marks.
class NotificationBoard {
public:
    explicit NotificationBoard(std::function<QDateTime()> now = {});

    std::optional<doubles::HttpResponse> answer(const doubles::HttpRequest& request, const QByteArray& path,
                                                const QString& account);
    // A new notification for the account, pushed to its open streams.
    void post(const QString& account, const QString& kind, const QString& title, const QString& body,
              nlohmann::json payload);

    [[nodiscard]] nlohmann::json save() const;
    void restore(const nlohmann::json& state);

private:
    void push(const QString& account, const QByteArray& event, const nlohmann::json& data);

    std::function<QDateTime()> m_now;
    // Newest last.
    std::map<QString, std::vector<nlohmann::json>> m_items;
    std::map<QString, std::vector<std::shared_ptr<doubles::HttpStream>>> m_streams;
    qint64 m_serial = 0;
};

} // namespace sorvel::devserver
