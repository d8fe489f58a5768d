#pragma once

#include "support/EventLoop.h"
#include "support/HttpMessages.h"
#include "support/HttpStream.h"

#include <QUrl>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace sorvel::test {

// An answer that never says its length and goes on as long as the test feeds it.
inline HttpResponse endlessAnswer(std::shared_ptr<HttpStream> stream, int status = 200) {
    HttpResponse answer = HttpResponse::text({}, status).asChunked();
    answer.stream = std::move(stream);
    return answer;
}

// Feeds the answer a mebibyte at a time while this thread's client reads it, until the client
// closes the connection or 64 MiB went out; answers the mebibytes sent.
inline int feedUntilClosed(HttpStream& stream) {
    int sent = 0;
    while (sent < 64 && !stream.closedByClient()) {
        stream.write(QByteArray(1024 * 1024, ' '));
        ++sent;
        waitUntil([&] { return stream.closedByClient(); }, std::chrono::milliseconds(50));
    }
    return sent;
}

// An HTTP server on 127.0.0.1 that answers one request with a chunked body that never ends, sent
// from its own thread out of one buffer: what the client does not take waits in the kernel's
// socket buffers, so nothing piles up in this process but what the client keeps. It stops when the
// client closes the connection or `ceiling` bytes of body went out.
class EndlessSender {
public:
    explicit EndlessSender(qint64 ceiling)
        : m_ceiling(ceiling) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(m_listener, 1) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~EndlessSender() {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    EndlessSender(const EndlessSender&) = delete;
    EndlessSender& operator=(const EndlessSender&) = delete;

    [[nodiscard]] QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/endless").arg(m_port)); }
    // Bytes of body the kernel took so far.
    [[nodiscard]] qint64 sent() const { return m_sent; }
    [[nodiscard]] bool answering() const { return m_answering; }

    // Blocks this thread, its events not run, until the ceiling went out or the client took nothing
    // for `quiet`; false when neither came within the limit.
    bool holdUntilSentOrStalled(std::chrono::milliseconds quiet, std::chrono::seconds limit) {
        std::unique_lock<std::mutex> held(m_lock);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (m_sent >= m_ceiling || m_closed) return true;
            if (std::chrono::steady_clock::now() - m_progressed >= quiet) return true;
            if (m_changed.wait_until(held, std::min(deadline, m_progressed + quiet)) ==
                    std::cv_status::timeout &&
                std::chrono::steady_clock::now() >= deadline)
                return false;
        }
    }

private:
    void serve() {
        int client = -1;
        while (!m_stop && client < 0) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 50) > 0) client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        }
        if (client < 0) return;
        QByteArray head;
        char byte = 0;
        while (!m_stop && !head.endsWith("\r\n\r\n")) {
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, 50) <= 0) continue;
            if (::recv(client, &byte, 1, 0) != 1) break;
            head += byte;
        }
        const QByteArray start = "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n";
        ::send(client, start.constData(), std::size_t(start.size()), MSG_NOSIGNAL);
        const QByteArray chunk = "100000\r\n" + QByteArray(1024 * 1024, ' ') + "\r\n";
        {
            const std::lock_guard<std::mutex> held(m_lock);
            m_answering = true;
            m_progressed = std::chrono::steady_clock::now();
        }
        qsizetype at = 0;
        while (!m_stop && m_sent < m_ceiling) {
            pollfd writable{client, POLLOUT, 0};
            if (::poll(&writable, 1, 50) <= 0) continue;
            const ssize_t wrote = ::send(client, chunk.constData() + at, std::size_t(chunk.size() - at),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
            const std::lock_guard<std::mutex> held(m_lock);
            if (wrote < 0 && errno != EAGAIN && errno != EINTR) {
                m_closed = true;
                m_changed.notify_all();
                break;
            }
            if (wrote <= 0) continue;
            at = (at + wrote) % chunk.size();
            m_sent += wrote;
            m_progressed = std::chrono::steady_clock::now();
            m_changed.notify_all();
        }
        ::close(client);
    }

    qint64 m_ceiling;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_answering{false};
    std::atomic<qint64> m_sent{0};
    bool m_closed = false;
    std::chrono::steady_clock::time_point m_progressed = std::chrono::steady_clock::now();
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::thread m_thread;
};

} // namespace sorvel::test
