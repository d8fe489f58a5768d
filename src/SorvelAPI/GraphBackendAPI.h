#pragma once

#include "GraphRecords.h"

#include <optional>
#include <qcoro/qcorotask.h>

namespace sorvel::api {

// The server's knowledge graphs. Every failure is the server client's APIError, passed through
// unchanged; nothing is retried or cached here.
class GraphBackendAPI {
public:
    virtual ~GraphBackendAPI() = default;

    virtual QCoro::Task<GraphPageResponse> listGraphs(bool includeArchived, qint64 limit,
                                                      std::optional<QString> cursor) const = 0;
    virtual QCoro::Task<GraphSummary> getGraph(QString id) const = 0;
    virtual QCoro::Task<GraphSummary> createGraph(GraphCreateRequest request) const = 0;
    virtual QCoro::Task<GraphSummary> updateGraph(QString id, GraphUpdateRequest request) const = 0;
    virtual QCoro::Task<GraphSummary> archiveGraph(QString id) const = 0;
    virtual QCoro::Task<GraphSummary> restoreGraph(QString id) const = 0;
    virtual QCoro::Task<> deleteGraph(QString id) const = 0;
};

} // namespace sorvel::api
