#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace sorvel::proto {

// The step of a stopped recording while it is turned into a record.
enum class ProcessStep { saving, transcribing, voices, done };

// What is turning material into records right now, as the record feed's strip shows it: the
// import jobs, the processing of a recording that has just stopped, and a retranscription. The
// import queue, the processing pipeline and the retranscription write here; each change is
// announced. Main thread only.
class WorkInProgress : public QObject {
    Q_OBJECT

public:
    // The state of one import job.
    struct JobState {
        enum class Kind { fetching, downloading, extracting, failed, waiting, transcribing, voices, done };

        Kind kind = Kind::waiting;
        // fetching, extracting: the share done, 0 to 1.
        double progress = 0;
        // failed: what went wrong.
        QString message;
        // downloading: since when the file has been arriving.
        std::optional<QDateTime> since;

        friend bool operator==(const JobState&, const JobState&) = default;
    };

    // One import job, in queue order.
    struct Job {
        QString title;
        JobState state;
        std::optional<QDateTime> startedAt;

        friend bool operator==(const Job&, const Job&) = default;
    };

    static WorkInProgress& shared();
    explicit WorkInProgress(QObject* parent = nullptr);

    [[nodiscard]] const QList<Job>& jobs() const { return m_jobs; }
    void setJobs(QList<Job> jobs);

    [[nodiscard]] ProcessStep processingStep() const { return m_processingStep; }
    [[nodiscard]] const QString& processingTitle() const { return m_processingTitle; }
    void setProcessing(ProcessStep step, const QString& title);

    [[nodiscard]] const std::optional<QString>& reprocessingTitle() const { return m_reprocessingTitle; }
    [[nodiscard]] const std::optional<QDateTime>& reprocessingSince() const { return m_reprocessingSince; }
    // Both set when a retranscription starts, both cleared when it ends.
    void setReprocessing(std::optional<QString> title, std::optional<QDateTime> since);

Q_SIGNALS:
    void changed();

private:
    QList<Job> m_jobs;
    ProcessStep m_processingStep = ProcessStep::done;
    QString m_processingTitle;
    std::optional<QString> m_reprocessingTitle;
    std::optional<QDateTime> m_reprocessingSince;
};

} // namespace sorvel::proto
