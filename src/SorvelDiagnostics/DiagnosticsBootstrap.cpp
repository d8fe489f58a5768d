/*
 * Runs the logger's start-up step and records one event, both under the shared diagnostics lock. A
 * std::exception from either becomes a blocked status with its text, and the log's location is
 * returned in both cases.
 */
#include "DiagnosticsBootstrap.h"

#include "DiagnosticsStorageCoordinator.h"

namespace sorvel::diagnostics::DiagnosticsBootstrap {

DiagnosticsBootstrapResult bootstrapDefault(const DiagnosticsLogger& logger) {
    try {
        const std::lock_guard guard(DiagnosticsStorageCoordinator::lock());
        // Must come first: if it throws, no completion event is written.
        logger.bootstrap();
        logger.info(QStringLiteral("diagnostics.bootstrap"),
                    QStringLiteral("Diagnostics bootstrap completed."),
                    {{QStringLiteral("log"), QStringLiteral("desktop.jsonl")}});
        return {DiagnosticsBootstrapResult::Status::ready(), logger.fileURL()};
    } catch (const std::exception& error) {
        return {DiagnosticsBootstrapResult::Status::blocked(QString::fromUtf8(error.what())),
                logger.fileURL()};
    }
}

} // namespace sorvel::diagnostics::DiagnosticsBootstrap
