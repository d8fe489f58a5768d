#pragma once

#include "DiagnosticsEvent.h"

#include <QString>

namespace sorvel::diagnostics {

// Appends events to a JSON-lines file that rotates into numbered archives at a size limit.
// A plain value: all state is on disk; every change happens under the diagnostics lock.
class DiagnosticsLogger {
public:
    static constexpr int defaultRetainedFileCount = 5;

    // A limit of 0 turns rotation off; a retained count below 1 counts as 1 (the live file alone).
    DiagnosticsLogger(QString fileURL, quint64 maxFileSizeBytes,
                      int retainedFileCount = defaultRetainedFileCount);

    [[nodiscard]] const QString& fileURL() const { return m_fileURL; }
    [[nodiscard]] quint64 maxFileSizeBytes() const { return m_maxFileSizeBytes; }
    [[nodiscard]] int retainedFileCount() const { return m_retainedFileCount; }

    // Normalises the metadata, checks the event (DiagnosticsPrivacyError, nothing written) and
    // appends it; errors of the append are thrown.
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

    // Creates the folder and an empty live file when missing.
    void bootstrap() const;

    // For callers of this module that already hold the diagnostics lock.
    void appendLocked(const DiagnosticsEvent& event) const;
    // The same for a line already encoded by encodedLine, so encoding can happen before the lock.
    void appendEncodedLocked(const QByteArray& line) const;
    // One line: the event as compact JSON and a line feed.
    static QByteArray encodedLine(const DiagnosticsEvent& event);

private:
    void rotateIfNeeded(quint64 lineBytes) const;
    void bootstrapLocked() const;
    void writeLine(const QByteArray& line) const;

    QString m_fileURL;
    quint64 m_maxFileSizeBytes;
    int m_retainedFileCount;
};

} // namespace sorvel::diagnostics
