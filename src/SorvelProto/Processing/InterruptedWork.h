#pragma once

#include <QObject>
#include <QString>
#include <deque>

namespace sorvel::proto {

class ImportQueue;
class Library;
class ProcessingState;
class Reprocessing;
class Retranscribe;

// Takes up again, once at the start, the processing a quit or a crash cut short: a recording
// goes back through the processing line under its own identity, a retranscription runs again
// as soon as nothing else transcribes. Imports come back with the import queue's own jobs. The
// person is told which record goes on. Main thread only.
class InterruptedWork : public QObject {
    Q_OBJECT

public:
    // What the work goes through; what is left empty is the application's own.
    struct Dependencies {
        Library* library = nullptr;
        ProcessingState* processing = nullptr;
        Retranscribe* retranscribe = nullptr;
        Reprocessing* reprocessing = nullptr;
        ImportQueue* imports = nullptr;
    };

    explicit InterruptedWork(Dependencies dependencies, QObject* parent = nullptr);
    static InterruptedWork& shared();

    // The records the library found cut at this start; a second call does nothing.
    void resume();

    // The seconds of a record's length as lists show it ("05:03", "1:02:03"); 0 when unreadable.
    static double seconds(const QString& length);

private:
    [[nodiscard]] bool stillCut(int item) const;
    // The next waiting retranscription, once nothing else transcribes.
    void next();

    Dependencies m_dependencies;
    bool m_resumed = false;
    std::deque<int> m_retranscriptions;
};

} // namespace sorvel::proto
