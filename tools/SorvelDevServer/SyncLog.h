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

// Each account's change log: "/api/sync" (limit, cursor) pages after a cursor, and
// "/api/sync/stream" (cursor) sends what came after it, then each change as it is logged.
// Cursors are one rising number for the whole server, written as decimal text.
class SyncLog {
public:
    explicit SyncLog(std::function<QDateTime()> now = {});

    std::optional<doubles::HttpResponse> answer(const doubles::HttpRequest& request, const QByteArray& path,
                                                const QString& account);
    // Logs a change ("share.created", "share", the slug, …) and pushes it to the open streams.
    void record(const QString& account, const QString& type, const QString& entityType, const QString& entityID,
                nlohmann::json payload);

    [[nodiscard]] nlohmann::json save() const;
    void restore(const nlohmann::json& state);

private:
    std::function<QDateTime()> m_now;
    std::map<QString, std::vector<nlohmann::json>> m_changes;
    std::map<QString, std::vector<std::shared_ptr<doubles::HttpStream>>> m_streams;
    qint64 m_serial = 0;
};

} // namespace sorvel::devserver
