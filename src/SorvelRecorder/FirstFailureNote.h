#pragma once

#include <QString>
#include <mutex>

namespace sorvel::recorder {

class CaptureJournal;

// Writes only the first of a series of microphone failures to the journal.
class FirstFailureNote {
public:
    explicit FirstFailureNote(CaptureJournal* journal)
        : m_journal(journal) {}

    void note(const QString& text);

private:
    std::mutex m_lock;
    CaptureJournal* m_journal;
    bool m_noted = false;
};

} // namespace sorvel::recorder
