#pragma once

#include <QtGlobal>

namespace sorvel::test {

// A loopback port where nothing listens, held for as long as this lives: a connection to it is
// refused, and no other server can take it meanwhile. A port handed back after a look (a server
// that listened and closed) may by the next moment be another test's server, which would then
// answer a stranger's request with its own scripted replies.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    [[nodiscard]] quint16 port() const { return m_port; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

} // namespace sorvel::test
