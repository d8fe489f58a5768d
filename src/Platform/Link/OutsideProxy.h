#pragma once

#include <QHostAddress>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <functional>
#include <memory>

namespace sorvel::platform {

// A web proxy on 127.0.0.1 for one fetch named by outside input, on a thread of its own. It takes
// CONNECT (https) and requests with an absolute http address, resolves each destination itself,
// judges every address of it when it connects and refuses the destination when the judge refuses
// one, so neither a redirect nor a name that resolves anew can lead the fetch into this computer
// or its networks. Whatever else a client sends is refused.
class OutsideProxy {
public:
    // Runs on the proxy's thread, in the network namespace of the thread that made the proxy.
    using Judge = std::function<bool(const QHostAddress&)>;

    // No judge: mayFetchFrom, with the computer's networks as they are at each connection.
    explicit OutsideProxy(Judge judge = {});
    ~OutsideProxy();
    OutsideProxy(const OutsideProxy&) = delete;
    OutsideProxy& operator=(const OutsideProxy&) = delete;

    // "http://127.0.0.1:<port>", for the client's proxy setting.
    [[nodiscard]] QUrl url() const;
    [[nodiscard]] quint16 port() const { return m_port; }
    // The destinations refused so far, "<address>:<port>" (IPv6 in brackets), each once.
    [[nodiscard]] QStringList refused() const;

    class Server;
    struct Record;

private:
    std::shared_ptr<Record> m_record;
    QThread m_thread;
    Server* m_server = nullptr;
    quint16 m_port = 0;
};

} // namespace sorvel::platform
