#pragma once

#include "SorvelStorage/SorvelError.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <coroutine>
#include <memory>
#include <optional>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace sorvel::platform {

// A failure of the TLS channel: the peer ended the stream early, the channel was cut (a time-out),
// the peer offered the link's identity with a binder the key does not verify (another code), or
// TLS itself failed otherwise (junk, another identity, a refused version), with OpenSSL's text.
class TlsError final : public SorvelError {
public:
    enum class Kind { closed, cut, protocol, wrongKey };
    TlsError(Kind kind, QString description);

    [[nodiscard]] QString typeName() const override { return QStringLiteral("Platform.TlsError"); }
    [[nodiscard]] int code() const override { return int(m_kind); }
    [[nodiscard]] QString userText() const override { return m_description; }
    [[nodiscard]] Kind kind() const { return m_kind; }

private:
    Kind m_kind;
    QString m_description;
};

// The server side of a TLS 1.3 channel authenticated by one external pre-shared key and nothing
// else: the single suite TLS_AES_128_GCM_SHA256, no certificate, no tickets, no early data, and
// only the (EC)DHE key-exchange mode. A client offering another identity gets no session, so
// its handshake fails for want of a certificate.
class PskServerContext {
public:
    PskServerContext(QByteArray key, QByteArray identity);
    ~PskServerContext();
    PskServerContext(const PskServerContext&) = delete;
    PskServerContext& operator=(const PskServerContext&) = delete;

    [[nodiscard]] SSL_CTX* context() const { return m_context; }
    [[nodiscard]] const QByteArray& key() const { return m_key; }
    [[nodiscard]] const QByteArray& identity() const { return m_identity; }

private:
    QByteArray m_key;
    QByteArray m_identity;
    SSL_CTX* m_context = nullptr;
};

// One TLS connection over a connected QTcpSocket through a memory-BIO pair, driven by the
// socket's signals on the thread that owns it. Every wait also ends when cut() is called, which
// is how callers impose their time-outs.
class TlsStream : public QObject {
    Q_OBJECT
public:
    // Takes the socket over; the context must outlive the stream.
    TlsStream(std::shared_ptr<const PskServerContext> context, QTcpSocket* socket, QObject* parent = nullptr);
    ~TlsStream() override;

    QCoro::Task<> handshake();
    // Exactly n plaintext bytes; closed when the peer ends the stream first.
    QCoro::Task<QByteArray> readExactly(qint64 n);
    // Writes everything, then close_notify, waits until the socket has handed every byte to the
    // system and closes it.
    QCoro::Task<> sendFinal(QByteArray bytes);
    // Ends every wait with TlsError::cut and aborts the socket.
    void cut(const QString& why);
    // Takes in what the peer has sent by now and carries the waiting read or handshake on with it
    // at once, rather than on a later turn of the event loop.
    void takeIn();

    [[nodiscard]] QTcpSocket* socket() const { return m_socket; }
    // Whether the peer's ClientHello carried the key: its binder verified and the server's flight
    // went out, so the peer holds the code, whatever it does next.
    [[nodiscard]] bool keyAccepted() const;
    // Whether what the peer has sent so far begins a well-formed ClientHello (beginsClientHello):
    // a hello under way, not a stall.
    [[nodiscard]] bool helloBegun() const;
    // The negotiated protocol version and suite id (0x1301), for diagnostics and tests.
    [[nodiscard]] int protocolVersion() const;
    [[nodiscard]] int cipherId() const;

Q_SIGNALS:
    // Something happened that a wait may be waiting for.
    void woke();

private:
    void feed();
    void flush();
    [[noreturn]] void fail(int sslResult);
    QCoro::Task<> waitForSocket();
    // Resumes the one waiting coroutine from the event loop, once however often the socket spoke.
    void wake();
    struct Wait;

    std::shared_ptr<const PskServerContext> m_context;
    QPointer<QTcpSocket> m_socket;
    SSL* m_ssl = nullptr;
    QByteArray m_plain;
    // The peer's first bytes, as far as a hello's fields are checked.
    QByteArray m_first;
    bool m_eof = false;
    std::optional<QString> m_cut;
    std::coroutine_handle<> m_waiter;
    bool m_wakePosted = false;
};

} // namespace sorvel::platform
