#pragma once

#include "SorvelStorage/Async/SerialQueue.h"

#include <QString>
#include <deque>
#include <map>
#include <memory>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace sorvel::platform {
class PulseContext;
class PulseRecordStream;
} // namespace sorvel::platform

namespace sorvel::recorder {

// The sinks' monitors, kept open while a recording is likely to begin, with the last seconds they
// brought. A sink renders ahead of what it plays, and a monitor opened at the start never gets
// what the sink rendered before: a line in the recording's first second would lose its start. So
// the mixer takes over a monitor already open and places its pieces from the recording's zero on.
// A monitor keeps its sink from suspending: open only while a recording is likely, and none while
// a recording has them.
class SinkMonitorStandby {
public:
    // What a monitor brought: the host-clock seconds of its first frame and its interleaved
    // stereo frames.
    struct Piece {
        double at = 0;
        std::vector<float> samples;
    };
    struct Held {
        std::unique_ptr<platform::PulseRecordStream> stream;
        std::deque<Piece> pieces;
    };
    // How much of a monitor's sound is kept.
    static constexpr double keep = 3.0;

    static SinkMonitorStandby& shared();
    ~SinkMonitorStandby();
    SinkMonitorStandby(const SinkMonitorStandby&) = delete;
    SinkMonitorStandby& operator=(const SinkMonitorStandby&) = delete;

    // A recording is likely (the record page is shown, a call is on) for one reason. Any thread.
    void want(const QString& reason, bool likely);
    // A recording has the monitors (or gave them back). Any thread.
    void lend(bool recording);
    // The open monitor of a source, with what it brought, on that connection; the caller holds
    // the connection's lock and sets the stream's handlers before letting it go.
    std::optional<Held> take(const platform::PulseContext& pulse, const QString& monitorSource);
    // The monitors open now. Any thread.
    [[nodiscard]] int openCount() const;
    // Closes them for good: the application quits. Not on the connection's loop thread.
    void shutDown();

private:
    SinkMonitorStandby();
    [[nodiscard]] bool wanted();
    void refresh();
    void open(platform::PulseContext& pulse, const QString& monitorSource);
    void closeAll();

    void add(const QString& monitorSource, double at, const float* samples, int64_t frames);

    // The reasons and the loan; the queue alone opens and closes.
    std::mutex m_lock;
    std::vector<QString> m_reasons;
    bool m_lent = false;
    // The monitors and their connection, taken inside the connection's lock where both are held.
    mutable std::mutex m_heldLock;
    std::shared_ptr<platform::PulseContext> m_pulse;
    std::map<QString, Held> m_monitors;
    bool m_shut = false;
    async::SerialQueue m_queue;
};

} // namespace sorvel::recorder
