#pragma once

#include "UniqueFd.h"

#include <QByteArray>
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace sorvel::platform {

// Reads a pipe on this object's thread's event loop (non-blocking) and hands on its lines: a line
// feed ends a line, a line may be of any length, empty lines are skipped, and a last line
// without a line feed still counts at the end. Reading goes on at the pace of the writer,
// whatever the consumer of the lines does.
class PipeLineReader : public QObject {
public:
    // onEnd gets 0 at end of file, or the errno of a failed read; nothing is read after it.
    PipeLineReader(UniqueFd fd, std::function<void(QByteArray)> onLine, std::function<void(int)> onEnd,
                   QObject* parent = nullptr);
    ~PipeLineReader() override;

    // No more lines are handed on; the rest is still read and dropped, so the writer never blocks.
    void discardRest();

private:
    void readAvailable();
    void end(int error);

    UniqueFd m_fd;
    QSocketNotifier* m_notifier;
    QByteArray m_buffer;
    bool m_discarding = false;
    std::function<void(QByteArray)> m_onLine;
    std::function<void(int)> m_onEnd;
};

} // namespace sorvel::platform
