#pragma once

#include "APIClient.h"
#include "GraphBackendAPI.h"

namespace sorvel::api {

// The knowledge graphs over the server client: each operation is one GraphEndpoints request. A
// plain value; copies share the client.
class APIClientGraphBackend final : public GraphBackendAPI {
public:
    explicit APIClientGraphBackend(APIClient apiClient);

    QCoro::Task<GraphPageResponse> listGraphs(bool includeArchived, qint64 limit,
                                              std::optional<QString> cursor) const override;
    QCoro::Task<GraphSummary> getGraph(QString id) const override;
    QCoro::Task<GraphSummary> createGraph(GraphCreateRequest request) const override;
    QCoro::Task<GraphSummary> updateGraph(QString id, GraphUpdateRequest request) const override;
    // Archiving and restoring answer with the graph's summary, while deleteGraph answers with
    // nothing.
    QCoro::Task<GraphSummary> archiveGraph(QString id) const override;
    QCoro::Task<GraphSummary> restoreGraph(QString id) const override;
    QCoro::Task<> deleteGraph(QString id) const override;

private:
    // Copied into the task of each operation, so a running request does not depend on this
    // object's lifetime.
    APIClient m_apiClient;
};

// Refuses everything with its message, as APIError::transport, and makes no request.
class BlockedGraphBackend final : public GraphBackendAPI {
public:
    explicit BlockedGraphBackend(QString message);

    QCoro::Task<GraphPageResponse> listGraphs(bool includeArchived, qint64 limit,
                                              std::optional<QString> cursor) const override;
    QCoro::Task<GraphSummary> getGraph(QString id) const override;
    QCoro::Task<GraphSummary> createGraph(GraphCreateRequest request) const override;
    QCoro::Task<GraphSummary> updateGraph(QString id, GraphUpdateRequest request) const override;
    QCoro::Task<GraphSummary> archiveGraph(QString id) const override;
    QCoro::Task<GraphSummary> restoreGraph(QString id) const override;
    QCoro::Task<> deleteGraph(QString id) const override;

private:
    // Returns a task that already holds the refusal; awaiting it throws.
    QCoro::Task<GraphSummary> refused() const;

    // Becomes the text of the transport error, unchanged.
    QString m_message;
};

} // namespace sorvel::api
