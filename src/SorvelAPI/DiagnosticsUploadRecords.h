#pragma once

#include "APIEndpoint.h"
#include "SorvelDiagnostics/DiagnosticsLogLevel.h"

#include <QDateTime>
#include <QList>
#include <nlohmann/json.hpp>

namespace sorvel::api {

// The wire records of POST "/api/diagnostics/events", built only for one request.

// One event of the diagnostics upload; "timestamp" goes as seconds since 1 January 2001 UTC.
struct DiagnosticsUploadEventDTO {
    QDateTime timestamp;
    QString level;
    QString category;
    QString message;
    diagnostics::DiagnosticsMetadata metadata;

    friend bool operator==(const DiagnosticsUploadEventDTO&, const DiagnosticsUploadEventDTO&) = default;
};

struct DiagnosticsUploadBatchDTO {
    QString platform;
    QString appVersion;
    QList<DiagnosticsUploadEventDTO> events;

    friend bool operator==(const DiagnosticsUploadBatchDTO&, const DiagnosticsUploadBatchDTO&) = default;
};

// The answer of the path, for the diagnostics upload and the journal upload alike: how many of the
// sent events the server accepted. Anything but an integer "accepted" fails to decode.
struct DiagnosticsUploadAccepted {
    qint64 accepted = 0;

    friend bool operator==(const DiagnosticsUploadAccepted&, const DiagnosticsUploadAccepted&) = default;
};

void to_json(nlohmann::json& j, const DiagnosticsUploadEventDTO& value);
void to_json(nlohmann::json& j, const DiagnosticsUploadBatchDTO& value);
void from_json(const nlohmann::json& j, DiagnosticsUploadAccepted& value);

// Seconds from 2001-01-01T00:00:00Z, the reference date of the uploader's timestamps.
double secondsSinceReferenceDate(const QDateTime& moment);
// A flat map of texts as a JSON object.
nlohmann::json metadataObject(const diagnostics::DiagnosticsMetadata& metadata);

namespace DiagnosticsEndpoints {

inline constexpr const char* eventsPath = "/api/diagnostics/events";
// The "platform" both uploads send.
inline constexpr const char* platform = "linux";

// POST of an encoded batch with "Content-Type: application/json", 30 s time-out.
APIEndpoint<DiagnosticsUploadAccepted> events(QByteArray body, APIAuthRequirement authRequirement);
// The diagnostics upload's request: bearer, refreshed once on an unauthorised answer. Throws only
// when the body cannot be encoded.
APIEndpoint<DiagnosticsUploadAccepted> diagnosticsEvents(const DiagnosticsUploadBatchDTO& batch);

} // namespace DiagnosticsEndpoints
} // namespace sorvel::api
