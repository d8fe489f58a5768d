#pragma once

#include "Platform/Process/PipeLineReader.h"
#include "SorvelStorage/Async/Event.h"
#include "SorvelWhisper/BatchSessionEvent.h"

#include <QCoro/QCoroTask>
#include <deque>
#include <memory>
#include <optional>

namespace sorvel::proto {

// A worker's output as events, one per line, on the main thread. The pipe is read at the
// worker's pace for as long as it writes, whoever consumes the events (so it is never held up),
// and lines wait unread without bound. The stream ends at the end of the output, at a line that
// is not an event (nothing after it is delivered), or at a read error; the worker's end alone
// does not end it.
class TranscriptionHelperEvents {
public:
    static std::shared_ptr<TranscriptionHelperEvents> read(platform::UniqueFd output);

    // The next event; nothing once the output has ended. Throws the decoding error of a line
    // that is not an event, or the read error, once; nothing follows it.
    QCoro::Task<std::optional<whisper::BatchSessionEvent>> next();

private:
    void take(QByteArray line);
    void end(int error);

    std::unique_ptr<platform::PipeLineReader> m_reader;
    std::deque<QByteArray> m_lines;
    bool m_outputEnded = false;
    int m_readError = 0;
    bool m_finished = false;
    async::Event m_changed;
    // Keeps the reading alive until the output ends.
    std::shared_ptr<TranscriptionHelperEvents> m_self;
};

} // namespace sorvel::proto
