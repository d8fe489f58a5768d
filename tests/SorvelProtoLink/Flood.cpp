#include "Flood.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sorvel::test {

namespace {

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

Address numeric(const QString& text, quint16 port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(text.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0 ||
        !found)
        throw std::runtime_error("not a numeric address: " + text.toStdString());
    Address address;
    std::memcpy(&address.storage, found->ai_addr, found->ai_addrlen);
    address.length = found->ai_addrlen;
    freeaddrinfo(found);
    return address;
}

// A connection under way from the source; -1 when the system refuses to begin one.
int begin(const Address& from, const Address& to) {
    const int descriptor = ::socket(from.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    const int on = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&from.storage), from.length) != 0 ||
        (::connect(descriptor, reinterpret_cast<const sockaddr*>(&to.storage), to.length) != 0 &&
         errno != EINPROGRESS)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

Stalls::Stalls(std::function<void()> enter, QStringList sources, QString to, quint16 port, StallOptions options)
    : m_thread([=, this] {
        try {
            enter();
            run(sources, to, port, options);
        } catch (const std::exception& error) {
            m_failure = error.what();
        }
        m_done = true;
    }) {}

Stalls::~Stalls() {
    m_stop = true;
    m_thread.join();
}

QString Stalls::failure() const {
    return m_done ? QString::fromStdString(m_failure) : QString();
}

void Stalls::run(const QStringList& sources, const QString& to, quint16 port, const StallOptions& options) {
    const auto end = std::chrono::steady_clock::now() + options.longest;
    const int most = options.most;
    const std::chrono::milliseconds trickle = options.trickle;
    const Address target = numeric(to, port);
    std::vector<Address> from;
    for (const QString& source : sources)
        from.push_back(numeric(source, 0));
    // One slot per source: its descriptor, whether its first bytes went out, and when its next
    // trickled byte is due.
    std::vector<int> descriptors(from.size(), -1);
    std::vector<bool> spoke(from.size(), false);
    std::vector<std::chrono::steady_clock::time_point> due(from.size());
    const QByteArray& hello = options.first;
    const int wait = trickle.count() > 0 ? int(std::min<qint64>(trickle.count(), 20)) : 20;
    while (!m_stop && std::chrono::steady_clock::now() < end) {
        if (trickle.count() > 0) {
            const auto now = std::chrono::steady_clock::now();
            for (std::size_t i = 0; i < from.size(); ++i)
                if (descriptors[i] >= 0 && spoke[i] && now >= due[i]) {
                    ::send(descriptors[i], "", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                    due[i] = now + trickle;
                }
        }
        for (std::size_t i = 0; i < from.size(); ++i) {
            if (descriptors[i] >= 0 || m_made >= most) continue;
            descriptors[i] = begin(from[i], target);
            spoke[i] = false;
            if (descriptors[i] >= 0) {
                ++m_made;
                ++m_open;
            }
        }
        std::vector<pollfd> polled;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < from.size(); ++i)
            if (descriptors[i] >= 0) {
                polled.push_back({descriptors[i], short(spoke[i] ? POLLIN : POLLOUT), 0});
                which.push_back(i);
            }
        if (polled.empty()) {
            // Every connection made: the flood holds what it has until its time is up.
            if (m_made >= most) {
                ::usleep(10'000);
                continue;
            }
        }
        if (::poll(polled.data(), nfds_t(polled.size()), wait) <= 0) continue;
        for (std::size_t k = 0; k < polled.size(); ++k) {
            const std::size_t i = which[k];
            const short events = polled[k].revents;
            if (events == 0) continue;
            bool ended = (events & (POLLERR | POLLHUP)) != 0;
            if (!ended && !spoke[i] && (events & POLLOUT)) {
                spoke[i] =
                    ::send(descriptors[i], hello.constData(), std::size_t(hello.size()), MSG_NOSIGNAL) > 0;
                due[i] = std::chrono::steady_clock::now() + trickle;
                ended = !spoke[i];
            } else if (!ended && (events & POLLIN)) {
                char buffer[512];
                ended = ::recv(descriptors[i], buffer, sizeof buffer, 0) <= 0;
            }
            if (ended) {
                ::close(descriptors[i]);
                descriptors[i] = -1;
                --m_open;
                ++m_cut;
            }
        }
    }
    for (const int descriptor : descriptors)
        if (descriptor >= 0) ::close(descriptor);
    m_open = 0;
}

int comeAndGo(const QList<QStringList>& rounds, const QString& to, quint16 port, std::chrono::milliseconds hold,
              std::chrono::milliseconds pause) {
    const Address target = numeric(to, port);
    const QByteArray hello = QByteArray::fromHex("160301");
    int made = 0;
    for (const QStringList& round : rounds) {
        std::vector<int> open;
        for (const QString& source : round)
            if (const int descriptor = begin(numeric(source, 0), target); descriptor >= 0) open.push_back(descriptor);
        // Each says its first bytes once it is connected.
        for (const int descriptor : open) {
            pollfd polled{descriptor, POLLOUT, 0};
            if (::poll(&polled, 1, 5'000) > 0 && !(polled.revents & (POLLERR | POLLHUP)) &&
                ::send(descriptor, hello.constData(), std::size_t(hello.size()), MSG_NOSIGNAL) > 0)
                ++made;
        }
        std::this_thread::sleep_for(hold);
        for (const int descriptor : open)
            ::close(descriptor);
        std::this_thread::sleep_for(pause);
    }
    return made;
}

bool sendJunk(const QString& source, const QString& to, quint16 port) {
    const int descriptor = begin(numeric(source, 0), numeric(to, port));
    if (descriptor < 0) return false;
    pollfd polled{descriptor, POLLOUT, 0};
    bool ended = false;
    if (::poll(&polled, 1, 10'000) > 0 && !(polled.revents & (POLLERR | POLLHUP))) {
        const char request[] = "GET / HTTP/1.1\r\nHost: computer\r\n\r\n";
        ::send(descriptor, request, sizeof request - 1, MSG_NOSIGNAL);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ended && std::chrono::steady_clock::now() < until) {
            polled = {descriptor, POLLIN, 0};
            if (::poll(&polled, 1, 100) <= 0) continue;
            char buffer[512];
            ended = ::recv(descriptor, buffer, sizeof buffer, 0) <= 0;
        }
    } else {
        ended = true;
    }
    ::close(descriptor);
    return ended;
}

} // namespace sorvel::test
