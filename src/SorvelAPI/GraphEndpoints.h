#pragma once

#include "APIEndpoint.h"
#include "APIResponses.h"
#include "GraphRecords.h"

#include <optional>

namespace sorvel::api {

// The knowledge graphs under "/api/graphs", bearer with one refresh after a 401; writes wait 30 s
// of silence, reads the client's default. An id goes in as one percent-encoded segment; an empty,
// ".", ".." or control-character id fails with APIError::transport before anything is sent.
namespace GraphEndpoints {

// "include_archived" (true/false), "limit", then "cursor" when given and not empty.
APIEndpoint<GraphPageResponse> list(bool includeArchived, qint64 limit, const std::optional<QString>& cursor);
APIEndpoint<GraphSummary> detail(const QString& id);
APIEndpoint<GraphSummary> create(const GraphCreateRequest& request);
APIEndpoint<GraphSummary> update(const QString& id, const GraphUpdateRequest& request);
APIEndpoint<GraphSummary> archive(const QString& id);
APIEndpoint<GraphSummary> restore(const QString& id);
APIEndpoint<EmptyResponse> remove(const QString& id);

} // namespace GraphEndpoints
} // namespace sorvel::api
