#pragma once

#include "DiagnosticsLogLevel.h"

#include <QDateTime>
#include <nlohmann/json.hpp>

namespace sorvel::diagnostics {

// One structured diagnostics event. The only way to make one is the checking constructor, so an
// event that exists has passed the privacy check.
struct DiagnosticsEvent {
    // Throws DiagnosticsPrivacyError: category, then message, then metadata. Does not complete the
    // metadata with the standard keys; callers that want them normalise first.
    DiagnosticsEvent(DiagnosticsLogLevel level, QString category, QString message,
                     DiagnosticsMetadata metadata, QDateTime timestamp = QDateTime::currentDateTimeUtc());

    QDateTime timestamp;
    DiagnosticsLogLevel level;
    QString category;
    QString message;
    DiagnosticsMetadata metadata;

    friend bool operator==(const DiagnosticsEvent&, const DiagnosticsEvent&) = default;

    // The keys in their fixed order: timestamp (ISO 8601, whole seconds, UTC), level, category,
    // message, metadata.
    [[nodiscard]] nlohmann::ordered_json toJson() const;
};

} // namespace sorvel::diagnostics
