/*
 * Plays a timed imitation of a summary build. build starts a coroutine that walks through four
 * captions, raises the percentage on each tick, then sets ready and plays a sound through the
 * hooks. Each run owns a shared cancel flag, so an old run can be stopped while a new one is
 * already going.
 */
#include "SorvelProto/Summary/SummaryState.h"

#include "SorvelProto/Summary/SummaryHooks.h"
#include "SorvelStorage/Async/Detach.h"

#include <QPointer>

namespace sorvel::proto {
namespace {

const QString progressSteps[] = {QStringLiteral("Читаю расшифровку"), QStringLiteral("Ищу решения"),
                                 QStringLiteral("Собираю задачи"), QStringLiteral("Проверяю таймкоды")};
constexpr int ticksPerStep = 11;
// Four steps of 11 ticks at 90 ms make 44 × 90 = 3960 ms in all.
constexpr std::chrono::milliseconds tickLength{90};

} // namespace

SummaryState::SummaryState(Clock clock, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock)) {}

SummaryState& SummaryState::shared() {
    static SummaryState* state = new SummaryState;
    return *state;
}

void SummaryState::setPhase(SummaryPhase phase) {
    if (m_phase == phase) return;
    m_phase = std::move(phase);
    Q_EMIT phaseChanged();
}

QString SummaryState::phaseKind() const {
    switch (m_phase.kind) {
    case SummaryPhase::Kind::building:
        return QStringLiteral("building");
    case SummaryPhase::Kind::failed:
        return QStringLiteral("failed");
    case SummaryPhase::Kind::ready:
        return QStringLiteral("ready");
    case SummaryPhase::Kind::notBuilt:
        break;
    }
    return QStringLiteral("notBuilt");
}

void SummaryState::setTask(std::shared_ptr<Run> run) {
    if (m_task == run) return;
    m_task = std::move(run);
    Q_EMIT taskChanged();
}

void SummaryState::build() {
    cancelTask();
    auto run = std::make_shared<Run>();
    setTask(run);
    async::detach(sequence(std::move(run)), QStringLiteral("саммари: показ сборки"), this);
}

void SummaryState::cancelTask() {
    if (!m_task) return;
    // The coroutine holds its own reference to the run, so the flag must be raised before the
    // pointer is dropped; clearing m_task alone would not stop it.
    m_task->cancelled = true;
    setTask(nullptr);
}

QCoro::Task<> SummaryState::sequence(std::shared_ptr<Run> run) {
    QPointer<SummaryState> self(this);
    // Copied into the coroutine frame, so sleeping does not depend on the state object still
    // existing.
    const Clock clock = m_clock;
    for (int step = 0; step < 4; ++step) {
        for (int tick = 0; tick < ticksPerStep; ++tick) {
            if (!self || run->cancelled) co_return;
            // Integer division drops the fraction: step 2, tick 3 gives 50 + 75 / 10 = 57. Tick 10
            // adds the full 25, so a step ends on the value the next one starts with, and the last
            // ends at 100.
            self->setPhase(SummaryPhase::building(progressSteps[step], 25 * step + (25 * tick) / 10));
            auto sleeping = clock.sleep(tickLength);
            co_await sleeping;
        }
    }
    if (!self || run->cancelled) co_return;
    self->setPhase(SummaryPhase::ready());
    self->setTask(nullptr);
    if (const auto& play = SummaryHooks::shared().playSound) play(SummaryHooks::readySound);
}

} // namespace sorvel::proto
