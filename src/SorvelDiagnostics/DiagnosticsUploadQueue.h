#pragma once

#include "DiagnosticsPendingEvent.h"

#include <QString>

namespace sorvel::diagnostics {

class DiagnosticsCleaner;

// Events waiting for upload, in a JSON array file replaced whole at every change. Drained in two
// steps: take a validated batch, then acknowledge it, which removes it only while the file's
// revision is unchanged. Every operation runs under the diagnostics lock; any thread.
class DiagnosticsUploadQueue {
public:
    static constexpr int defaultCapacity = 500;

    // Nothing is read or created on disk; only the temporaries of writes whose process is gone are
    // removed. A capacity below 1 counts as 1.
    explicit DiagnosticsUploadQueue(QString fileURL, int capacity = defaultCapacity);

    [[nodiscard]] const QString& fileURL() const { return m_fileURL; }
    [[nodiscard]] int capacity() const { return m_capacity; }

    // Appends after the stored events; past the capacity the oldest go. Throws read, decode and
    // write errors, leaving the file as it was.
    void enqueueBatch(const QList<DiagnosticsPendingEvent>& events) const;
    // The same for one event; a failure goes to the system log and the event is lost.
    void enqueue(const DiagnosticsPendingEvent& event) const;
    // At most limit of the oldest events, after removing every stored event that may not leave the computer.
    DiagnosticsQueueBatch validatedBatch(int limit) const;
    // True when the batch's events were removed; false when the file changed since the batch was taken.
    bool acknowledge(const DiagnosticsQueueBatch& batch) const;
    // An unreadable file counts as empty.
    [[nodiscard]] int count() const;
    void removeAll() const;
    [[nodiscard]] QList<DiagnosticsPendingEvent> peek(int limit) const;
    void removeFirst(int count) const;

private:
    friend class DiagnosticsCleaner;

    QList<DiagnosticsPendingEvent> readStored() const;
    std::optional<QList<DiagnosticsPendingEvent>> readStoredOrNothing() const;
    // Writes the list and advances the file's revision.
    void persist(const QList<DiagnosticsPendingEvent>& events) const;

    QString m_fileURL;
    int m_capacity;
};

} // namespace sorvel::diagnostics
