#pragma once

#include "RecorderError.h"
#include "SorvelStorage/Async/SerialQueue.h"

#include <functional>
#include <mutex>

namespace sorvel::recorder {

// Passes the first failure of a capture, and only that one, to the application's handler.
class CaptureFailureReporter {
public:
    using Handler = std::function<void(RecorderError)>;

    static inline const QString queueLabel = QStringLiteral("company.dumo.sorvel.recorder.failures");

    // On a thread of its own, or on host's.
    explicit CaptureFailureReporter(const async::SerialQueue* host = nullptr);
    CaptureFailureReporter(const CaptureFailureReporter&) = delete;
    CaptureFailureReporter& operator=(const CaptureFailureReporter&) = delete;

    // Replaces the handler and re-arms the reporter.
    void setHandler(Handler handler);
    void report(RecorderError error);

private:
    std::mutex m_lock;
    async::SerialQueue m_queue;
    Handler m_handler;
    bool m_reported = false;
};

} // namespace sorvel::recorder
