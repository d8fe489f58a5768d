#pragma once

#include "SorvelProto/Transcription/TranscriptionWorkerExit.h"
#include "SorvelStorage/Async/Event.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace sorvel::proto {

// A one-shot race between a worker's exit and a time-out, on the main thread: the first
// resolve() wins, later ones do nothing.
class ExitRace {
public:
    void resolve(std::optional<TranscriptionWorkerExit> outcome);
    // The winner: the exit, or nothing when the time-out came first.
    QCoro::Task<std::optional<TranscriptionWorkerExit>> value();

    // The worker's exit when it comes within the grace, else nothing. Neither wait is stopped:
    // the one that loses resolves a settled race.
    static QCoro::Task<std::optional<TranscriptionWorkerExit>>
    exitWithin(std::function<QCoro::Task<TranscriptionWorkerExit>()> waitForExit,
               std::function<QCoro::Task<>(double)> sleep, double grace);

private:
    bool m_settled = false;
    std::optional<TranscriptionWorkerExit> m_outcome;
    async::Event m_done;
};

} // namespace sorvel::proto
