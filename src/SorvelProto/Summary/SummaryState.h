#pragma once

#include "SorvelProto/Summary/SummaryPhase.h"
#include "SorvelStorage/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

namespace sorvel::proto {

// The summary tab's phase for records the engine does not summarise, with the fixed progress
// sequence that plays in about four seconds and ends in ready. Main thread.
class SummaryState : public QObject {
    Q_OBJECT
    // "building", "failed", "ready" or "notBuilt".
    Q_PROPERTY(QString phaseKind READ phaseKind NOTIFY phaseChanged)
    Q_PROPERTY(QString phaseText READ phaseText NOTIFY phaseChanged)
    Q_PROPERTY(int progress READ progress NOTIFY phaseChanged)
    // A progress sequence is running.
    Q_PROPERTY(bool running READ running NOTIFY taskChanged)
public:
    // The sequence sleeps on the clock, 90 ms a tick.
    explicit SummaryState(Clock clock = Clock::continuous(), QObject* parent = nullptr);
    static SummaryState& shared();

    [[nodiscard]] const SummaryPhase& phase() const { return m_phase; }
    void setPhase(SummaryPhase phase);
    [[nodiscard]] bool running() const { return m_task != nullptr; }

    // Cancels a running sequence and starts it again from "Читаю расшифровку" at 0.
    Q_INVOKABLE void build();
    // Cancels the running sequence; it stops at its next check and leaves the phase as it is.
    Q_INVOKABLE void cancelTask();

    [[nodiscard]] QString phaseKind() const;
    [[nodiscard]] QString phaseText() const { return m_phase.text; }
    [[nodiscard]] int progress() const { return m_phase.progress; }

Q_SIGNALS:
    void phaseChanged();
    void taskChanged();

private:
    struct Run {
        bool cancelled = false;
    };

    QCoro::Task<> sequence(std::shared_ptr<Run> run);
    void setTask(std::shared_ptr<Run> run);

    Clock m_clock;
    SummaryPhase m_phase = SummaryPhase::ready();
    std::shared_ptr<Run> m_task;
};

} // namespace sorvel::proto
