#pragma once

#include "MapRecords.h"

#include <qcoro/qcorotask.h>

namespace sorvel::api {

// The knowledge map of one graph or set of graphs. Failures are the client's APIError unchanged.
class MapBackendAPI {
public:
    virtual ~MapBackendAPI() = default;

    virtual QCoro::Task<KnowledgeMapResponse> loadMap(QString graphSetID) const = 0;
};

} // namespace sorvel::api
