#pragma once

#include "SSEEvent.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace sorvel::api {

struct SSEStreamState;

// The events of one server-sent event stream, read on the thread that opened it. The connection
// starts when the stream is made; events are kept until read. Destroying the stream aborts the
// connection and closes its socket.
class SSEStream {
public:
    explicit SSEStream(std::shared_ptr<SSEStreamState> state);
    ~SSEStream();
    SSEStream(const SSEStream&) = delete;
    SSEStream& operator=(const SSEStream&) = delete;

    // The next event; nothing once the server's response has ended; the stream's APIError when it
    // failed (events that arrived before the failure are read first). The stream must outlive the
    // call.
    QCoro::Task<std::optional<SSEEvent>> next();
    // Aborts the connection now; events not yet read are dropped and a read waiting now, like
    // every later one, gives nothing (resumed from the event loop).
    void close();

private:
    std::shared_ptr<SSEStreamState> m_state;
};

} // namespace sorvel::api
