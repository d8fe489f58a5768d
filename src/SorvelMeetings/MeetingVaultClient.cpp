/*
 * Connects meeting details to the vault's note writer and turns the result into diagnostics or a
 * message for the user. A live write first checks that there is content and an id to file it
 * under, then passes folder, name and Markdown to the writer. Errors pass through the write
 * untouched; the failure helpers sort them afterwards by rethrowing them.
 */
#include "MeetingVaultClient.h"

#include "MeetingVaultNote.h"

#include "SorvelVault/VaultWriteError.h"

#include <QTimeZone>

namespace sorvel::meetings {

// An import id of spaces counts as absent: with import id "  " and meeting id " m1 " the result is
// "m1".
QString MeetingVaultClient::entityID(const MeetingDetail& detail) {
    if (detail.importID) {
        const QString trimmed = detail.importID->rawValue.trimmed();
        if (!trimmed.isEmpty()) return trimmed;
    }
    return detail.id.rawValue.trimmed();
}

MeetingVaultClient MeetingVaultClient::live(std::shared_ptr<vault::VaultNoteWriter> writer,
                                            std::function<QDateTime()> now) {
    // The body has no co_await, so the write is done before the task is returned, and an exception
    // surfaces when the task is awaited. The captures live in writeNote, not in the coroutine's
    // frame, so a suspension added here would need that object to outlive it.
    return {[writer = std::move(writer), now = std::move(now)](MeetingDetail detail) -> QCoro::Task<vault::VaultWriteOutcome> {
        if (!MeetingVaultNote::hasContent(detail)) co_return vault::VaultWriteOutcome::skippedNoContent();
        const QString entity = entityID(detail);
        // Without an id there is no key for writing once, so this case gets the same outcome as a
        // meeting without content.
        if (entity.isEmpty()) co_return vault::VaultWriteOutcome::skippedNoContent();
        // The clock is read on each write, so a client that lives past midnight moves on to the
        // new day.
        const vault::VaultFolder folder = vault::VaultFolder::meetings(now(), QTimeZone::systemTimeZone());
        co_return writer->writeOnce(vault::VaultNoteKind::meeting, entity, folder, MeetingVaultNote::baseName(detail),
                                    MeetingVaultNote::markdown(detail));
    }};
}

MeetingVaultClient MeetingVaultClient::disabled() {
    return {[](MeetingDetail) -> QCoro::Task<vault::VaultWriteOutcome> { co_return vault::VaultWriteOutcome::disabled(); }};
}

void MeetingVaultClient::logOutcome(const diagnostics::DiagnosticsClient& diagnostics, const vault::VaultWriteOutcome& outcome,
                                    diagnostics::DiagnosticsMetadata metadata) {
    metadata.insert(QStringLiteral("reason"), outcome.reason());
    diagnostics.info(QStringLiteral("vault.meeting_note.handled"), QStringLiteral("Meeting vault note handled."), metadata);
}

void MeetingVaultClient::logFailure(const diagnostics::DiagnosticsClient& diagnostics, std::exception_ptr error,
                                    diagnostics::DiagnosticsMetadata metadata) {
    QString kind = QStringLiteral("unexpected");
    try {
        // An exception_ptr can be inspected only by rethrowing it; it must not be null. Any type
        // but VaultWriteError leaves the kind at "unexpected".
        std::rethrow_exception(error);
    } catch (const vault::VaultWriteError& writeError) {
        kind = writeError.errorKind();
    } catch (...) {
    }
    metadata.insert(QStringLiteral("error_kind"), kind);
    diagnostics.error(QStringLiteral("vault.meeting_note.failed"), QStringLiteral("Meeting vault note failed."), metadata);
}

QString MeetingVaultClient::failureMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const vault::VaultWriteError& writeError) {
        return writeError.errorDescription();
    } catch (...) {
        return QStringLiteral("Не удалось сохранить заметку встречи в папку SORVEL.");
    }
}

} // namespace sorvel::meetings
