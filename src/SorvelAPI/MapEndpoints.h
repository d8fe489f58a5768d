#pragma once

#include "APIEndpoint.h"
#include "MapRecords.h"

namespace sorvel::api::MapEndpoints {

// GET "/api/maps/<graph set>", bearer with one refresh, 30 s of silence at most. The id is one
// escaped segment; APIError::transport for an empty, ".", ".." or control-character id.
APIEndpoint<KnowledgeMapResponse> snapshot(const QString& graphSetID);

} // namespace sorvel::api::MapEndpoints
