/*
 * Holds three independent pieces of state, each replaced whole by its setter, and emits one shared
 * signal only when the new value differs from the stored one.
 */
#include "SorvelProto/Processing/WorkInProgress.h"

namespace sorvel::proto {

WorkInProgress& WorkInProgress::shared() {
    static WorkInProgress* work = new WorkInProgress;
    return *work;
}

WorkInProgress::WorkInProgress(QObject* parent)
    : QObject(parent) {}

void WorkInProgress::setJobs(QList<Job> jobs) {
    if (jobs == m_jobs) return;
    m_jobs = std::move(jobs);
    Q_EMIT changed();
}

void WorkInProgress::setProcessing(ProcessStep step, const QString& title) {
    if (step == m_processingStep && title == m_processingTitle) return;
    m_processingStep = step;
    m_processingTitle = title;
    Q_EMIT changed();
}

// Title and time are compared and stored together, so listeners get one signal for the pair.
void WorkInProgress::setReprocessing(std::optional<QString> title, std::optional<QDateTime> since) {
    if (title == m_reprocessingTitle && since == m_reprocessingSince) return;
    m_reprocessingTitle = std::move(title);
    m_reprocessingSince = std::move(since);
    Q_EMIT changed();
}

} // namespace sorvel::proto
