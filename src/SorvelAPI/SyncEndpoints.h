#pragma once

#include "APIEndpoint.h"
#include "SyncPage.h"

#include <optional>

namespace sorvel::api::SyncEndpoints {

inline const QString streamPath = QStringLiteral("/api/sync/stream");

// GET "/api/sync": "limit" (sent as given), then "cursor" when it is not empty; bearer with one
// refresh; the client's default time-out.
APIEndpoint<SyncPage> backfill(const std::optional<QString>& cursor, int limit);
// The change stream's query: "cursor" when it is not empty, else nothing.
QList<APIQueryItem> streamQueryItems(const std::optional<QString>& cursor);

} // namespace sorvel::api::SyncEndpoints
