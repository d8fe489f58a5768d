#pragma once

#include "DiagnosticsLogLevel.h"

#include <QDateTime>
#include <QList>
#include <QUuid>
#include <nlohmann/json.hpp>

namespace sorvel::diagnostics {

// An event waiting in the upload queue. The level is kept as text: an unknown one is stored as it
// came and dropped when a batch is taken.
struct DiagnosticsPendingEvent {
    QDateTime timestamp;
    QString level;
    QString category;
    QString message;
    DiagnosticsMetadata metadata;

    friend bool operator==(const DiagnosticsPendingEvent&, const DiagnosticsPendingEvent&) = default;

    [[nodiscard]] nlohmann::ordered_json toJson() const;
    // All five keys required; DecodingError with the coding path otherwise.
    static DiagnosticsPendingEvent fromJson(const nlohmann::json& object, const QStringList& path = {});
};

// The oldest events of the queue, taken at one revision of its file.
struct DiagnosticsQueueBatch {
    QList<DiagnosticsPendingEvent> events;
    QUuid revision;
    int droppedUnsafeCount = 0;
    friend bool operator==(const DiagnosticsQueueBatch&, const DiagnosticsQueueBatch&) = default;
};

} // namespace sorvel::diagnostics
