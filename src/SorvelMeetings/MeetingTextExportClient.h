#pragma once

#include "MeetingTextExport.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <stop_token>

namespace sorvel::meetings {

// Saves a meeting's transcript or summary as a plain-text file where the user chooses. Never
// throws: every failure is an outcome.
struct MeetingTextExportClient {
    // The proposed file name to a chosen file path, or nothing when the user cancelled; closes its
    // dialog when stopped.
    using ChooseDestination = std::function<QCoro::Task<std::optional<QString>>(QString filename, std::stop_token)>;
    using WriteText = std::function<QCoro::Task<>(QString text, QString destination)>;

    std::function<QCoro::Task<MeetingTextExportOutcome>(MeetingTextExportPayload, std::stop_token)> save;

    // Once the file is written the outcome is saved, even when the stop came meanwhile.
    static MeetingTextExportClient live(ChooseDestination chooseDestination, WriteText writeText = &writeTextFile);

    // UTF-8 without a byte-order mark or an added line end, replacing the file atomically; throws
    // MeetingTextExportError::writeFailed.
    static QCoro::Task<> writeTextFile(QString text, QString destination);
};

} // namespace sorvel::meetings
