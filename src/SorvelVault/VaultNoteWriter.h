#pragma once

#include "VaultFolder.h"
#include "VaultLocationStore.h"
#include "VaultWriteError.h"
#include "VaultWriteLedger.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <mutex>

namespace sorvel {
class SorvelError;
}

namespace sorvel::vault {

// What one write attempt came to.
struct VaultWriteOutcome {
    enum class Kind { written, skippedAlreadyWritten, skippedNoContent, disabled };

    Kind kind = Kind::written;
    // The new file for written, the recorded relative path for skippedAlreadyWritten.
    QString payload;

    static VaultWriteOutcome written(QString file) { return {Kind::written, std::move(file)}; }
    static VaultWriteOutcome skippedAlreadyWritten(QString relativePath) {
        return {Kind::skippedAlreadyWritten, std::move(relativePath)};
    }
    static VaultWriteOutcome skippedNoContent() { return {Kind::skippedNoContent, {}}; }
    static VaultWriteOutcome disabled() { return {Kind::disabled, {}}; }

    // The callers' diagnostics word: "written", "already_written", "no_content", "disabled".
    [[nodiscard]] QString reason() const;

    friend bool operator==(const VaultWriteOutcome&, const VaultWriteOutcome&) = default;
};

// Writes a generated note once per entity and notes root, under a free name, and remembers it in
// the ledger; the ledger alone decides whether an entity was written, whatever became of the file
// since. Calls run one at a time, each on its caller's thread.
class VaultNoteWriter {
public:
    VaultNoteWriter(VaultLocationStore location, VaultWriteLedger ledger,
                    std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc);

    [[nodiscard]] QString rootURL() const { return m_location.rootURL(); }

    // The markdown as "<baseName>.md" (or "<baseName> (n).md") in the folder below the root, made
    // with its parents; never over a file that stands there. Throws VaultWriteError; a failed
    // write leaves the ledger as it was.
    VaultWriteOutcome writeOnce(VaultNoteKind kind, const QString& entityID, const VaultFolder& folder,
                                const QString& baseName, const QString& markdown);

    // Permission refused (Cocoa 257 or 513): permissionDenied; anything else rootUnavailable for
    // the folder, ioFailure for the file.
    static VaultWriteError mapError(const SorvelError& error, const QString& path, bool isRoot);

private:
    VaultLocationStore m_location;
    VaultWriteLedger m_ledger;
    std::function<QDateTime()> m_now;
    std::mutex m_lock;
};

} // namespace sorvel::vault
