/*
 * Stores pending events as one JSON array and rewrites it whole for each change. Apart from
 * clearing, a change reads the list, edits it in memory and persists it under the shared recursive
 * lock, and persisting also advances the file's revision. An upload takes a batch from the front
 * of the cleaned list and acknowledges it later; the revision and a comparison with the stored
 * front decide whether the removal still fits. Reading comes in two forms, one that throws and one
 * that turns the failure into no value.
 */
#include "DiagnosticsUploadQueue.h"

#include "DiagnosticsEvent.h"
#include "DiagnosticsJSON.h"
#include "DiagnosticsPrivacyError.h"
#include "DiagnosticsStorageCoordinator.h"
#include "DiagnosticsUploadFilter.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/DecodingError.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelStorage/JsonCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cerrno>

namespace sorvel::diagnostics {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

QList<DiagnosticsPendingEvent> decode(const QByteArray& bytes) {
    const nlohmann::json document = sorvel::json::parse(bytes);
    if (!document.is_array())
        throw DecodingError(DecodingError::Kind::typeMismatch, {},
                            QStringLiteral("Expected to decode Array<Any> but found another value instead."),
                            QStringLiteral("Array<Any>"));
    QList<DiagnosticsPendingEvent> events;
    events.reserve(qsizetype(document.size()));
    // One event that does not decode fails the whole list; the path names its zero-based place, so
    // the fourth event is "Index 3".
    for (std::size_t i = 0; i < document.size(); ++i)
        events.append(DiagnosticsPendingEvent::fromJson(document[i], {QStringLiteral("Index %1").arg(i)}));
    return events;
}

// The checks of the event constructor on a stored event, with its local-only keys removed.
std::optional<DiagnosticsPendingEvent> validated(const DiagnosticsPendingEvent& stored) {
    DiagnosticsPendingEvent reduced = stored;
    // Strip first, so the checks below run on exactly what would be sent.
    reduced.metadata = DiagnosticsUploadFilter::uploadable(stored.metadata);
    const auto level = logLevelFromRawValue(reduced.level);
    if (!level) return std::nullopt;
    try {
        // Built only so that its constructor can throw; the object itself is discarded.
        const DiagnosticsEvent check(*level, reduced.category, reduced.message, reduced.metadata,
                                     reduced.timestamp);
    } catch (const DiagnosticsPrivacyError&) {
        return std::nullopt;
    }
    return reduced;
}

} // namespace

DiagnosticsUploadQueue::DiagnosticsUploadQueue(QString fileURL, int capacity)
    : m_fileURL(std::move(fileURL))
    , m_capacity(std::max(capacity, 1)) {
    AtomicFile::sweep(m_fileURL);
}

QList<DiagnosticsPendingEvent> DiagnosticsUploadQueue::readStored() const {
    QFile file(m_fileURL);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly))
        throw ForeignError(QStringLiteral("NSCocoaErrorDomain"), 257,
                           QStringLiteral("The file couldn’t be opened: ") + file.errorString());
    // Too large to be a queue: as damaged as one that does not decode.
    const FileBounds::Read read = FileBounds::read(file, QFileInfo(m_fileURL).fileName(), FileBounds::Holds::uploadQueue);
    if (read.outcome == FileBounds::Read::Outcome::oversize)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            QStringLiteral("The file is %1 bytes, more than a queue holds.").arg(read.size));
    // An existing file of zero bytes is an empty queue and never reaches the JSON parser.
    if (read.bytes.isEmpty()) return {};
    return decode(read.bytes);
}

// A missing or empty file gives an empty list, a failed read gives no value. removeFirst() depends
// on that difference to leave an unreadable file alone.
std::optional<QList<DiagnosticsPendingEvent>> DiagnosticsUploadQueue::readStoredOrNothing() const {
    try {
        return readStored();
    } catch (const SorvelError&) {
        return std::nullopt;
    }
}

void DiagnosticsUploadQueue::persist(const QList<DiagnosticsPendingEvent>& events) const {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& event : events)
        array.push_back(event.toJson());
    AtomicFile::write(m_fileURL, encodeDiagnosticsJSON(array), {.mode = 0600, .createFolder = true, .folderMode = 0700});
    // Comes after the write: if that throws, the revision stays and a batch already taken can
    // still be acknowledged.
    DiagnosticsStorageCoordinator::advanceRevision(m_fileURL);
}

void DiagnosticsUploadQueue::enqueueBatch(const QList<DiagnosticsPendingEvent>& events) const {
    if (events.isEmpty()) return;
    const Guard guard(DiagnosticsStorageCoordinator::lock());
    // A read error leaves here before anything is written, so a damaged file is not replaced by
    // the new events alone.
    QList<DiagnosticsPendingEvent> stored = readStored();
    stored.append(events);
    // With capacity 500, 498 stored and 5 new events make 503, and the 3 at the front go. A batch
    // larger than the capacity loses its own oldest events too.
    if (stored.size() > m_capacity) stored.remove(0, stored.size() - m_capacity);
    persist(stored);
}

void DiagnosticsUploadQueue::enqueue(const DiagnosticsPendingEvent& event) const {
    const Guard guard(DiagnosticsStorageCoordinator::lock());
    try {
        // Takes the same lock a second time on this thread, which works only because the mutex is
        // recursive.
        enqueueBatch({event});
    } catch (const std::exception&) {
        qWarning("Diagnostics queue write failed.");
    }
}

DiagnosticsQueueBatch DiagnosticsUploadQueue::validatedBatch(int limit) const {
    const Guard guard(DiagnosticsStorageCoordinator::lock());
    const QList<DiagnosticsPendingEvent> stored = readStored();
    QList<DiagnosticsPendingEvent> kept;
    kept.reserve(stored.size());
    int dropped = 0;
    for (const auto& event : stored) {
        if (auto checked = validated(event))
            kept.append(std::move(*checked));
        else
            ++dropped;
    }
    // Compares the lists instead of testing dropped, since an event can lose its local-only key
    // without being dropped. The file must hold the cleaned list, or the batch would not match its
    // front in acknowledge().
    if (kept != stored) persist(kept);
    DiagnosticsQueueBatch batch;
    // A limit of 0 or less gives an empty batch, though the cleaning above has still covered the
    // whole file.
    batch.events = kept.mid(0, std::max(limit, 0));
    // Read after persist(), which advances the revision; taken earlier, it would make
    // acknowledge() refuse this batch.
    batch.revision = DiagnosticsStorageCoordinator::revision(m_fileURL);
    batch.droppedUnsafeCount = dropped;
    return batch;
}

bool DiagnosticsUploadQueue::acknowledge(const DiagnosticsQueueBatch& batch) const {
    if (batch.events.isEmpty()) return false;
    const Guard guard(DiagnosticsStorageCoordinator::lock());
    if (DiagnosticsStorageCoordinator::revision(m_fileURL) != batch.revision) return false;
    QList<DiagnosticsPendingEvent> stored = readStored();
    // The revision lives in this process's memory only, so the contents are compared as well: the
    // batch must still be the exact front of the file.
    if (stored.size() < batch.events.size() || stored.mid(0, batch.events.size()) != batch.events)
        return false;
    stored.remove(0, batch.events.size());
    persist(stored);
    return true;
}

int DiagnosticsUploadQueue::count() const {
    const Guard guard(DiagnosticsStorageCoordinator::lock());
    return int(readStoredOrNothing().value_or(QList<DiagnosticsPendingEvent>()).size());
}

void DiagnosticsUploadQueue::removeAll() const {
    const Guard guard(DiagnosticsStorageCoordinator::lock());
    // Does not read first, so it also works on a file that cannot be decoded; a write error
    // reaches the caller.
    persist({});
}

QList<DiagnosticsPendingEvent> DiagnosticsUploadQueue::peek(int limit) const {
    const Guard guard(DiagnosticsStorageCoordinator::lock());
    return readStoredOrNothing().value_or(QList<DiagnosticsPendingEvent>()).mid(0, std::max(limit, 0));
}

void DiagnosticsUploadQueue::removeFirst(int count) const {
    if (count <= 0) return;
    const Guard guard(DiagnosticsStorageCoordinator::lock());
    // An unreadable file may still hold events worth keeping: only removeAll() replaces it.
    auto stored = readStoredOrNothing();
    if (!stored) return;
    // Capped at the stored size, as QList::remove needs a range inside the list: asked for 10 of
    // 4, it removes 4.
    stored->remove(0, std::min<qsizetype>(count, stored->size()));
    try {
        persist(*stored);
    } catch (const std::exception&) {
        qWarning("Diagnostics queue write failed.");
    }
}

} // namespace sorvel::diagnostics
