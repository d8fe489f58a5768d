/*
 * Carries an event from a service to the log file and, for some events, on to the upload queue.
 * The level helpers go through log(), which normalises the metadata and calls writeEvent; in a
 * live client that ends in liveWrite(). There the event is checked and encoded first, then
 * appended to the log, then offered to the queue, the last two under one hold of the shared lock.
 * Write failures caught on the way become a fixed qWarning text without the event's content.
 */
#include "DiagnosticsClient.h"

#include "DiagnosticsEvent.h"
#include "DiagnosticsLogger.h"
#include "DiagnosticsMetadataContract.h"
#include "DiagnosticsPrivacyError.h"
#include "DiagnosticsStorageCoordinator.h"
#include "DiagnosticsUploadConsent.h"
#include "DiagnosticsUploadFilter.h"
#include "DiagnosticsUploadQueue.h"

namespace sorvel::diagnostics {
namespace {

void queueForUpload(const DiagnosticsEvent& event, const DiagnosticsUploadQueue* queue,
                    const DiagnosticsUploadConsent& consent) {
    // A null queue is allowed and means local logging only. Consent is asked for each event, so a
    // change applies from the next one on.
    if (!queue || !consent.isEnabled() || !DiagnosticsUploadFilter::shouldUpload(event.level, event.category))
        return;
    // The queue gets its own copy with filtered metadata; the log line keeps the full metadata.
    const DiagnosticsPendingEvent pending{event.timestamp, rawValue(event.level), event.category,
                                          event.message, DiagnosticsUploadFilter::uploadable(event.metadata)};
    try {
        // The event is already in the log here, so a failed enqueue costs only the upload.
        queue->enqueueBatch({pending});
    } catch (const std::exception&) {
        qWarning("Diagnostics queue write failed.");
    }
}

// Stands in for a refused event, carrying nothing of it.
void writePrivacyRejection(const DiagnosticsLogger& logger) {
    const QString category = QStringLiteral("diagnostics.privacy.rejected");
    try {
        // The replacement passes through the same checking constructor as any other event, so its
        // category, text and metadata must themselves satisfy the privacy check.
        const DiagnosticsEvent replacement(
            DiagnosticsLogLevel::warning, category,
            QStringLiteral("Diagnostics event rejected by privacy validator."),
            DiagnosticsMetadataContract::normalized(
                category, {{QStringLiteral("redaction_failed"), QStringLiteral("true")}}));
        // Relies on the caller holding the diagnostics lock.
        logger.appendLocked(replacement);
    } catch (const std::exception&) {
        qWarning("Diagnostics local write failed after privacy rejection.");
    }
}

void liveWrite(const DiagnosticsLogger& logger, const DiagnosticsUploadQueue* queue,
               const DiagnosticsUploadConsent& consent, DiagnosticsLogLevel level, const QString& category,
               const QString& message, const DiagnosticsMetadata& metadata) {
    // Checking and encoding are pure, so they run before the lock, which then covers the disk work alone.
    std::optional<DiagnosticsEvent> event;
    try {
        event.emplace(level, category, message, metadata);
    } catch (const DiagnosticsPrivacyError&) {
        // The lock was not yet taken when the check failed, so this path takes it itself.
        const std::lock_guard guard(DiagnosticsStorageCoordinator::lock());
        writePrivacyRejection(logger);
        return;
    }
    const QByteArray line = DiagnosticsLogger::encodedLine(*event);
    const std::lock_guard guard(DiagnosticsStorageCoordinator::lock());
    try {
        logger.appendEncodedLocked(line);
    } catch (const std::exception&) {
        qWarning("Diagnostics local write failed.");
        // An event that did not reach the log is not queued either, so the queue never gets an
        // event whose local write failed.
        return;
    }
    queueForUpload(*event, queue, consent);
}

} // namespace

void DiagnosticsClient::log(DiagnosticsLogLevel level, const QString& category, const QString& message,
                            const DiagnosticsMetadata& metadata) const {
    // Calling writeEvent directly skips this normalisation.
    writeEvent(level, category, message, DiagnosticsMetadataContract::normalized(category, metadata));
}

void DiagnosticsClient::debug(const QString& category, const QString& message,
                              const DiagnosticsMetadata& metadata) const {
    log(DiagnosticsLogLevel::debug, category, message, metadata);
}

void DiagnosticsClient::info(const QString& category, const QString& message,
                             const DiagnosticsMetadata& metadata) const {
    log(DiagnosticsLogLevel::info, category, message, metadata);
}

void DiagnosticsClient::warning(const QString& category, const QString& message,
                                const DiagnosticsMetadata& metadata) const {
    log(DiagnosticsLogLevel::warning, category, message, metadata);
}

void DiagnosticsClient::error(const QString& category, const QString& message,
                              const DiagnosticsMetadata& metadata) const {
    log(DiagnosticsLogLevel::error, category, message, metadata);
}

DiagnosticsClient DiagnosticsClient::noop() {
    // A function that does nothing, rather than an empty std::function, which would throw when
    // called.
    return {[](DiagnosticsLogLevel, const QString&, const QString&, const DiagnosticsMetadata&) {}};
}

DiagnosticsClient DiagnosticsClient::live(const DiagnosticsLogger& logger) {
    return live(logger, nullptr, std::make_shared<DiagnosticsUploadConsent>());
}

DiagnosticsClient DiagnosticsClient::live(const DiagnosticsLogger& logger,
                                          std::shared_ptr<DiagnosticsUploadQueue> uploadQueue,
                                          std::shared_ptr<DiagnosticsUploadConsent> consent) {
    // The closure holds its own copy of the logger and shares the queue and consent, so it may
    // outlive the caller's objects. The queue may be null, but the consent is dereferenced on each
    // event and must not be.
    return {[logger, uploadQueue, consent](DiagnosticsLogLevel level, const QString& category,
                                           const QString& message, const DiagnosticsMetadata& metadata) {
        liveWrite(logger, uploadQueue.get(), *consent, level, category, message, metadata);
    }};
}

} // namespace sorvel::diagnostics
