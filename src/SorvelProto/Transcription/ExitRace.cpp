#include "SorvelProto/Transcription/ExitRace.h"

#include "SorvelStorage/Async/Detach.h"

namespace sorvel::proto {
namespace {

QCoro::Task<> resolveWithExit(std::function<QCoro::Task<TranscriptionWorkerExit>()> waitForExit,
                              std::shared_ptr<ExitRace> race) {
    auto waiting = waitForExit();
    const TranscriptionWorkerExit exit = co_await waiting;
    race->resolve(exit);
}

QCoro::Task<> resolveAfter(std::function<QCoro::Task<>(double)> sleep, double grace,
                           std::shared_ptr<ExitRace> race) {
    try {
        auto sleeping = sleep(grace);
        co_await sleeping;
    } catch (...) {
        // A failed sleep counts as elapsed.
    }
    race->resolve(std::nullopt);
}

} // namespace

void ExitRace::resolve(std::optional<TranscriptionWorkerExit> outcome) {
    if (m_settled) return;
    m_settled = true;
    m_outcome = outcome;
    m_done.set();
}

QCoro::Task<std::optional<TranscriptionWorkerExit>> ExitRace::value() {
    co_await m_done;
    co_return m_outcome;
}

QCoro::Task<std::optional<TranscriptionWorkerExit>>
ExitRace::exitWithin(std::function<QCoro::Task<TranscriptionWorkerExit>()> waitForExit,
                     std::function<QCoro::Task<>(double)> sleep, double grace) {
    auto race = std::make_shared<ExitRace>();
    async::detach(resolveWithExit(std::move(waitForExit), race),
                  QStringLiteral("модель встреч: ожидание выхода"));
    async::detach(resolveAfter(std::move(sleep), grace, race),
                  QStringLiteral("модель встреч: отсрочка выхода"));
    auto deciding = race->value();
    co_return co_await deciding;
}

} // namespace sorvel::proto
