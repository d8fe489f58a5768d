#pragma once

#include "MeetingDetail.h"

#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "SorvelVault/VaultNoteWriter.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <functional>
#include <memory>

namespace sorvel::meetings {

// Writes a meeting's note into the notes folder's dated meetings folder, once per meeting and
// notes root; both meeting features call it.
struct MeetingVaultClient {
    // Throws the writer's VaultWriteError unchanged.
    std::function<QCoro::Task<vault::VaultWriteOutcome>(MeetingDetail)> writeNote;

    // The folder is the day of writing in the system's zone, not the meeting's own date.
    static MeetingVaultClient live(std::shared_ptr<vault::VaultNoteWriter> writer,
                                   std::function<QDateTime()> now = &QDateTime::currentDateTime);
    // Writes nothing and answers disabled.
    static MeetingVaultClient disabled();

    // The trimmed import id, else the trimmed meeting id; may be empty.
    static QString entityID(const MeetingDetail& detail);

    // How both features report a write: "vault.meeting_note.handled" with the outcome's reason,
    // or "vault.meeting_note.failed" with the writer's error kind ("unexpected" for another
    // error); the caller adds its id key.
    static void logOutcome(const diagnostics::DiagnosticsClient& diagnostics, const vault::VaultWriteOutcome& outcome,
                           diagnostics::DiagnosticsMetadata metadata);
    static void logFailure(const diagnostics::DiagnosticsClient& diagnostics, std::exception_ptr error, diagnostics::DiagnosticsMetadata metadata);
    // The writer's description of the error, or the fixed text for any other error.
    static QString failureMessage(std::exception_ptr error);
};

} // namespace sorvel::meetings
