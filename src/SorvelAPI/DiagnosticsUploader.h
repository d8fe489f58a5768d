#pragma once

#include "APIClient.h"
#include "DiagnosticsUploadRecords.h"
#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "SorvelDiagnostics/DiagnosticsUploadConsent.h"
#include "SorvelDiagnostics/DiagnosticsUploadQueue.h"

#include <QSet>
#include <functional>
#include <memory>

namespace sorvel::api {

// What one run of the uploader achieved.
struct DiagnosticsFlushResult {
    // Events the server confirmed during the run.
    int sent = 0;
    // Stored events removed as unsafe while the run took its batches.
    int droppedUnsafeCount = 0;
    // The "report_id" of every "problem.report" event in a confirmed batch.
    QSet<QString> confirmedReportIDs;

    static DiagnosticsFlushResult empty() { return {}; }
    friend bool operator==(const DiagnosticsFlushResult&, const DiagnosticsFlushResult&) = default;
};

// Sends the upload queue to the server in batches of at most 200 and removes exactly what the
// server confirmed. One run at a time: a run that finds another under way returns at once. A 404
// stops every later run for the object's lifetime. Used on one thread (the main one); the queue's
// disk work runs on the pool.
class DiagnosticsUploader {
public:
    using Send =
        std::function<QCoro::Task<DiagnosticsUploadAccepted>(APIEndpoint<DiagnosticsUploadAccepted>)>;

    static constexpr int batchLimit = 200;

    DiagnosticsUploader(std::shared_ptr<diagnostics::DiagnosticsUploadQueue> queue,
                        std::shared_ptr<diagnostics::DiagnosticsUploadConsent> consent, QString platform,
                        QString appVersion, diagnostics::DiagnosticsClient diagnostics, Send send);
    // Sends through a copy of the server client.
    DiagnosticsUploader(std::shared_ptr<diagnostics::DiagnosticsUploadQueue> queue,
                        std::shared_ptr<diagnostics::DiagnosticsUploadConsent> consent, QString platform,
                        QString appVersion, diagnostics::DiagnosticsClient diagnostics,
                        const APIClient& client);

    // One run; never throws: a failure ends the run with what it achieved so far.
    QCoro::Task<DiagnosticsFlushResult> flushDetailed() const;
    QCoro::Task<int> flush() const;

    [[nodiscard]] bool isFlushing() const { return m_state->isFlushing; }
    [[nodiscard]] bool endpointMissing() const { return m_state->endpointMissing; }

private:
    // Shared with the runs in flight, so a run never outlives what it works on.
    struct State {
        std::shared_ptr<diagnostics::DiagnosticsUploadQueue> queue;
        std::shared_ptr<diagnostics::DiagnosticsUploadConsent> consent;
        QString platform;
        QString appVersion;
        diagnostics::DiagnosticsClient diagnostics;
        Send send;
        bool isFlushing = false;
        bool endpointMissing = false;
    };

    static QCoro::Task<DiagnosticsFlushResult> run(std::shared_ptr<State> state);
    static QCoro::Task<> emptyQueue(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

} // namespace sorvel::api
