#pragma once

#include <QByteArray>
#include <QList>
#include <chrono>
#include <functional>
#include <mutex>

namespace sorvel::doubles {

// The open end of a streamed response body: pieces are written from any thread while the
// client reads them; writes made before the request arrives are sent once it does.
class HttpStream {
public:
    enum class Op { write, finish, abort };

    void write(QByteArray data);
    // Ends the body properly (the final chunk, or closing an unframed body).
    void finish();
    // Resets the connection.
    void abort();

    // The response has started on a connection.
    [[nodiscard]] bool attached() const;
    // The client closed the connection while the stream was open.
    [[nodiscard]] bool closedByClient() const;
    bool waitUntilAttached(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool waitUntilClosedByClient(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // Server side. The sink is called under the stream's lock, so detach() is a barrier: once
    // it returns, the sink is never called again.
    using Sink = std::function<void(Op, QByteArray)>;
    void attach(Sink sink);
    void detach();
    void markClosedByClient();

private:
    void send(Op op, QByteArray data);
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const;

    mutable std::mutex m_mutex;
    Sink m_sink;
    QList<std::pair<Op, QByteArray>> m_pending;
    bool m_attached = false;
    bool m_closedByClient = false;
};

} // namespace sorvel::doubles
