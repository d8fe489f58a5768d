#pragma once

#include "JournalUploadSources.h"
#include "SorvelStorage/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

namespace sorvel::proto {

// Sends what is new in the action journal, the diagnostics log and the milestones to the server,
// five seconds after the start and then hourly, once the user consented. Offsets in the standard
// defaults say how far each file was sent; the files are read on the pool. Main thread only; once
// started it runs until the process ends.
class JournalUpload : public QObject {
    Q_OBJECT
public:
    using EventDTO = JournalEventDTO;

    static constexpr int eventLimit = 600;
    static constexpr const char* actionsOffsetKey = "sorvel.proto.journal.actions.sent";
    static constexpr const char* jsonlOffsetKey = "sorvel.proto.journal.jsonl.sent";
    static constexpr const char* marksOffsetKey = "sorvel.proto.journal.marks.sent";
    static constexpr const char* installKey = "sorvel.proto.device";
    static constexpr const char* machineKey = "sorvel.proto.machine";

    static JournalUpload& shared();

    // The first send after 5 s, then one every hour; a second call does nothing.
    void start();
    // One send of what is new; never fails. A send while another is under way does nothing.
    QCoro::Task<> send();
    // A send now, or one more right after the send under way; nothing before start().
    void sendSoon();

    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] bool busy() const { return m_busy; }

    // "linux-" and 12 hex digits of a hash of the machine id, the same across reinstalls; where the
    // computer has none, a random one kept in the defaults. Computed once a process; any thread.
    static QString deviceID();
    // The same from the given machine-id files, without the process cache (tests).
    static QString deviceID(const QStringList& machineIdFiles);
    // "put-" and the first 12 characters of a random UUID, made once and kept in the defaults.
    static QString installID();
    static QStringList machineIdFiles();

    // The clock of the first send and the hourly ticks (tests).
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    JournalUpload() = default;

    QCoro::Task<> firstSend();
    QCoro::Task<> ticks();
    QCoro::Task<> upload(JournalUploadSources::Collected collected, QString deviceID, QString installID);

    Clock m_clock = Clock::monotonic();
    bool m_started = false;
    bool m_busy = false;
    bool m_sendAgain = false;
};

} // namespace sorvel::proto
