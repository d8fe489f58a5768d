#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <stdexcept>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace sorvel::phone {

// How the double's TLS client behaves: the phone's own way by default, or one of the ways a
// stranger on the network might try.
struct PhoneOptions {
    enum class Tls { phone, tls12Only, noPsk };
    QString code;
    Tls tls = Tls::phone;
    QByteArray identity;
    // The local address to connect from (a numeric address); empty lets the system choose.
    QString source;
    // Above zero: the ClientHello goes out in two segments this far apart, as a hello larger than
    // a segment, or one whose second segment was lost and sent again, comes over Wi-Fi.
    std::chrono::milliseconds helloGap{0};
};

struct PhoneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One blocking connection speaking the phone's side of the link: TLS 1.3 with the pairing code's
// pre-shared key, then frames. Meant for a thread of its own in tests, or the command line.
class PhoneConnection {
public:
    // Connects and completes the handshake; PhoneError when either fails.
    PhoneConnection(const QString& host, quint16 port, const PhoneOptions& options);
    ~PhoneConnection();
    PhoneConnection(const PhoneConnection&) = delete;
    PhoneConnection& operator=(const PhoneConnection&) = delete;

    void send(const QByteArray& bytes);
    // Sends a frame of the body.
    void sendFrame(const QByteArray& body);
    // The body of the next frame; PhoneError when the stream ends first.
    QByteArray receiveFrame();
    // Whether the computer ended the stream with close_notify and nothing more.
    bool receivesEnd();

    [[nodiscard]] int protocolVersion() const;
    [[nodiscard]] int cipherId() const;

    // The first flight (the ClientHello) a phone with these options sends, made in memory alone.
    [[nodiscard]] static QByteArray hello(const PhoneOptions& options);

private:
    PhoneConnection() = default;
    void open(const QString& host, quint16 port, const PhoneOptions& options);
    void prepare(const PhoneOptions& options);
    QByteArray helloInMemory();
    void sendHelloInTwo(std::chrono::milliseconds gap);
    void release();
    QByteArray receiveExactly(qint64 n);

    int m_socket = -1;
    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
};

} // namespace sorvel::phone
