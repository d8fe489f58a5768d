#pragma once

#include "DiagnosticsLogLevel.h"

#include <functional>
#include <memory>

namespace sorvel::diagnostics {

class DiagnosticsLogger;
class DiagnosticsUploadConsent;
class DiagnosticsUploadQueue;

// The one function through which services report diagnostics events. Callable from any thread;
// it never reports a failure to its caller. Services hold it by value in a field named
// diagnostics, so any function of the same shape can stand in for the live one.
struct DiagnosticsClient {
    using WriteEvent = std::function<void(DiagnosticsLogLevel level, const QString& category,
                                          const QString& message, const DiagnosticsMetadata& metadata)>;

    WriteEvent writeEvent;

    // Normalises the metadata, then hands the event to writeEvent.
    void log(DiagnosticsLogLevel level, const QString& category, const QString& message,
             const DiagnosticsMetadata& metadata = {}) const;
    void debug(const QString& category, const QString& message,
               const DiagnosticsMetadata& metadata = {}) const;
    void info(const QString& category, const QString& message,
              const DiagnosticsMetadata& metadata = {}) const;
    void warning(const QString& category, const QString& message,
                 const DiagnosticsMetadata& metadata = {}) const;
    void error(const QString& category, const QString& message,
               const DiagnosticsMetadata& metadata = {}) const;

    static DiagnosticsClient noop();
    // Writes the log file only: no upload queue, consent over the standard defaults.
    static DiagnosticsClient live(const DiagnosticsLogger& logger);
    // Checks every event for privacy (a refused one is replaced by a fixed warning), writes it to
    // the log, and queues uploadable warnings and errors while the consent allows.
    static DiagnosticsClient live(const DiagnosticsLogger& logger,
                                  std::shared_ptr<DiagnosticsUploadQueue> uploadQueue,
                                  std::shared_ptr<DiagnosticsUploadConsent> consent);
};

} // namespace sorvel::diagnostics
