#pragma once

#include <QString>

namespace sorvel::proto {

// How a transcription worker ended.
struct TranscriptionWorkerExit {
    enum class Reason { exit, signal };

    Reason reason = Reason::exit;
    // The exit code for exit, the signal's number for signal.
    qint32 status = 0;

    // "exit" or "signal", as journal lines write it.
    [[nodiscard]] QString reasonText() const {
        return reason == Reason::exit ? QStringLiteral("exit") : QStringLiteral("signal");
    }

    friend bool operator==(const TranscriptionWorkerExit&, const TranscriptionWorkerExit&) = default;
};

} // namespace sorvel::proto
