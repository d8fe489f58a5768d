/*
 * Saves one export: asks for a destination, writes the text there and reports a single outcome.
 * live wraps the two supplied functions in a coroutine that turns their exceptions into outcomes
 * through failure. writeTextFile writes to disk and reports trouble by throwing, which is the form
 * live expects of its writer.
 */
#include "MeetingTextExportClient.h"

#include <QFileInfo>
#include <QSaveFile>

namespace sorvel::meetings {

namespace {

// An export error passes through whole, another SorvelError keeps just its user text, and anything
// else becomes a write failure with an empty message. The export error must be caught first
// because it is itself a SorvelError.
MeetingTextExportOutcome failure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const MeetingTextExportError& exportError) {
        return MeetingTextExportOutcome::failed(exportError);
    } catch (const SorvelError& other) {
        return MeetingTextExportOutcome::failed(MeetingTextExportError::writeFailed(other.userText()));
    } catch (...) {
        return MeetingTextExportOutcome::failed(MeetingTextExportError::writeFailed({}));
    }
}

} // namespace

MeetingTextExportClient MeetingTextExportClient::live(ChooseDestination chooseDestination, WriteText writeText) {
    // The payload and stop token are taken by value, so the coroutine owns them across its waits.
    // The two functions stay in the closure, which must outlive the task.
    return {[chooseDestination = std::move(chooseDestination), writeText = std::move(writeText)](
                MeetingTextExportPayload payload, std::stop_token stop) -> QCoro::Task<MeetingTextExportOutcome> {
        if (stop.stop_requested()) co_return MeetingTextExportOutcome::cancelled();
        std::optional<QString> destination;
        std::exception_ptr error;
        try {
            auto choosing = chooseDestination(payload.filename, stop);
            destination = co_await std::move(choosing);
        } catch (...) {
            error = std::current_exception();
        }
        // A stop outranks an error from the chooser, and no destination without an error means the
        // user backed out. Past this point without an error, destination holds a value.
        if (stop.stop_requested() || (!error && !destination)) co_return MeetingTextExportOutcome::cancelled();
        if (error) co_return failure(error);
        try {
            auto writing = writeText(payload.text, *destination);
            co_await std::move(writing);
        } catch (...) {
            error = std::current_exception();
        }
        // A write that fails after a stop request is reported as cancelled, not as an error.
        if (error) co_return stop.stop_requested() ? MeetingTextExportOutcome::cancelled() : failure(error);
        // Written: a stop that came meanwhile no longer hides the file from the user.
        co_return MeetingTextExportOutcome::saved(QFileInfo(*destination).fileName());
    }};
}

QCoro::Task<> MeetingTextExportClient::writeTextFile(QString text, QString destination) {
    QSaveFile file(destination);
    const QByteArray bytes = text.toUtf8();
    // QSaveFile writes to a temporary file that commit renames into place, so a failure before
    // that leaves an existing file as it was. Comparing sizes also catches a short write.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.error() == QFileDevice::OpenError || file.error() == QFileDevice::PermissionsError
                                   ? QStringLiteral("Нет прав на запись в эту папку.")
                                   : file.errorString();
        throw MeetingTextExportError::writeFailed(reason);
    }
    co_return;
}

} // namespace sorvel::meetings
