#include "Platform/Link/PskTls.h"

#include "Platform/Link/ClientHello.h"

#include <QTcpSocket>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <stdexcept>

namespace sorvel::platform {

namespace {

// Enough for the fields of a hello that a check reads: its headers, random, session id, and
// the suites and compressions of any real client.
constexpr qsizetype firstBytes = 512;

QString openSslText() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return QStringLiteral("TLS-соединение не установилось");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

// The one identity is compared in constant time; any other identity continues without a key.
int findSession(SSL* ssl, const unsigned char* identity, size_t length, SSL_SESSION** session) {
    *session = nullptr;
    const auto* owner = static_cast<const PskServerContext*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    const QByteArray& expected = owner->identity();
    if (length != std::size_t(expected.size()) || CRYPTO_memcmp(identity, expected.constData(), length) != 0)
        return 1;
    const unsigned char suite[] = {0x13, 0x01};
    const SSL_CIPHER* cipher = SSL_CIPHER_find(ssl, suite);
    SSL_SESSION* made = SSL_SESSION_new();
    if (!cipher || !made) {
        SSL_SESSION_free(made);
        return 0;
    }
    const QByteArray& key = owner->key();
    if (!SSL_SESSION_set1_master_key(made, reinterpret_cast<const unsigned char*>(key.constData()),
                                     std::size_t(key.size())) ||
        !SSL_SESSION_set_cipher(made, cipher) || !SSL_SESSION_set_protocol_version(made, TLS1_3_VERSION)) {
        SSL_SESSION_free(made);
        return 0;
    }
    *session = made;
    return 1;
}

} // namespace

TlsError::TlsError(Kind kind, QString description)
    : m_kind(kind)
    , m_description(std::move(description)) {}

PskServerContext::PskServerContext(QByteArray key, QByteArray identity)
    : m_key(std::move(key))
    , m_identity(std::move(identity))
    , m_context(SSL_CTX_new(TLS_server_method())) {
    if (!m_context) throw std::runtime_error("SSL_CTX_new failed");
    SSL_CTX_set_min_proto_version(m_context, TLS1_3_VERSION);
    SSL_CTX_set_max_proto_version(m_context, TLS1_3_VERSION);
    SSL_CTX_set_ciphersuites(m_context, "TLS_AES_128_GCM_SHA256");
    SSL_CTX_set_num_tickets(m_context, 0);
    SSL_CTX_set_max_early_data(m_context, 0);
    // Byte counts are checked by the protocol itself; an EOF without close_notify reads as an end.
    SSL_CTX_set_options(m_context, SSL_OP_NO_TICKET | SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_clear_options(m_context, SSL_OP_ALLOW_NO_DHE_KEX);
    SSL_CTX_set_session_cache_mode(m_context, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_app_data(m_context, this);
    SSL_CTX_set_psk_find_session_callback(m_context, findSession);
}

PskServerContext::~PskServerContext() {
    SSL_CTX_free(m_context);
}

TlsStream::TlsStream(std::shared_ptr<const PskServerContext> context, QTcpSocket* socket, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_socket(socket)
    , m_ssl(SSL_new(m_context->context())) {
    socket->setParent(this);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    // An empty input BIO means "wait for more", until the socket has closed (set in feed()).
    BIO_set_mem_eof_return(in, -1);
    SSL_set_bio(m_ssl, in, out);
    SSL_set_accept_state(m_ssl);
    connect(socket, &QTcpSocket::readyRead, this, &TlsStream::woke);
    connect(socket, &QTcpSocket::bytesWritten, this, &TlsStream::woke);
    connect(socket, &QTcpSocket::disconnected, this, &TlsStream::woke);
    connect(socket, &QTcpSocket::errorOccurred, this, &TlsStream::woke);
    connect(this, &TlsStream::woke, this, &TlsStream::wake);
}

TlsStream::~TlsStream() {
    SSL_free(m_ssl);
}

void TlsStream::feed() {
    if (!m_socket) return;
    const QByteArray bytes = m_socket->readAll();
    if (m_first.size() < firstBytes) m_first.append(bytes.left(firstBytes - m_first.size()));
    if (!bytes.isEmpty()) BIO_write(SSL_get_rbio(m_ssl), bytes.constData(), int(bytes.size()));
    if (!m_eof && m_socket->state() != QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0) {
        m_eof = true;
        BIO_set_mem_eof_return(SSL_get_rbio(m_ssl), 0);
    }
}

void TlsStream::flush() {
    BIO* out = SSL_get_wbio(m_ssl);
    char buffer[16384];
    int got = 0;
    while ((got = BIO_read(out, buffer, int(sizeof buffer))) > 0)
        if (m_socket) m_socket->write(buffer, got);
}

void TlsStream::fail(int sslResult) {
    const int error = SSL_get_error(m_ssl, sslResult);
    if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SSL && m_eof && SSL_is_init_finished(m_ssl)))
        throw TlsError(TlsError::Kind::closed, QStringLiteral("соединение закрыто"));
    if (error == SSL_ERROR_SYSCALL && m_eof) {
        if (SSL_is_init_finished(m_ssl))
            throw TlsError(TlsError::Kind::closed, QStringLiteral("соединение закрыто"));
        throw TlsError(TlsError::Kind::protocol, QStringLiteral("соединение закрыто до конца рукопожатия"));
    }
    // The binder is checked only once the identity found the key: this is a phone with another code.
    if (const unsigned long first = ERR_peek_error();
        ERR_GET_LIB(first) == ERR_LIB_SSL && ERR_GET_REASON(first) == SSL_R_BINDER_DOES_NOT_VERIFY) {
        ERR_clear_error();
        throw TlsError(TlsError::Kind::wrongKey, QStringLiteral("на телефоне другой код пары"));
    }
    throw TlsError(TlsError::Kind::protocol, openSslText());
}

// Not QCoro's signal awaiter: it queues one resumption per emission, and a socket emitting twice
// before the loop runs would resume a finished wait.
struct TlsStream::Wait {
    TlsStream* stream;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { stream->m_waiter = waiting; }
    void await_resume() const noexcept {}
};

void TlsStream::wake() {
    if (!m_waiter || m_wakePosted) return;
    m_wakePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_wakePosted = false;
            if (const auto waiting = std::exchange(m_waiter, {})) waiting.resume();
        },
        Qt::QueuedConnection);
}

QCoro::Task<> TlsStream::waitForSocket() {
    if (m_cut) throw TlsError(TlsError::Kind::cut, *m_cut);
    co_await Wait{this};
    if (m_cut) throw TlsError(TlsError::Kind::cut, *m_cut);
}

QCoro::Task<> TlsStream::handshake() {
    for (;;) {
        feed();
        ERR_clear_error();
        const int result = SSL_do_handshake(m_ssl);
        flush();
        if (result == 1) co_return;
        const int error = SSL_get_error(m_ssl, result);
        if (error != SSL_ERROR_WANT_READ || m_eof) fail(result);
        auto waited = waitForSocket();
        co_await std::move(waited);
    }
}

QCoro::Task<QByteArray> TlsStream::readExactly(qint64 n) {
    char buffer[65536];
    while (m_plain.size() < n) {
        feed();
        ERR_clear_error();
        const int want = int(std::min<qint64>(qint64(sizeof buffer), n - m_plain.size()));
        const int got = SSL_read(m_ssl, buffer, want);
        flush();
        if (got > 0) {
            m_plain.append(buffer, got);
            continue;
        }
        const int error = SSL_get_error(m_ssl, got);
        if (error != SSL_ERROR_WANT_READ || m_eof) fail(got);
        auto waited = waitForSocket();
        co_await std::move(waited);
    }
    QByteArray result = m_plain.left(n);
    m_plain.remove(0, n);
    co_return result;
}

QCoro::Task<> TlsStream::sendFinal(QByteArray bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        ERR_clear_error();
        const int wrote = SSL_write(m_ssl, bytes.constData() + sent,
                                    int(std::min<qsizetype>(bytes.size() - sent, 1 << 20)));
        if (wrote <= 0) fail(wrote);
        sent += wrote;
        flush();
    }
    SSL_shutdown(m_ssl);
    flush();
    while (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() > 0) {
        auto waited = waitForSocket();
        co_await std::move(waited);
    }
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        throw TlsError(TlsError::Kind::closed, QStringLiteral("соединение закрыто"));
    m_socket->disconnectFromHost();
}

void TlsStream::cut(const QString& why) {
    if (m_cut) return;
    m_cut = why;
    if (m_socket) m_socket->abort();
    Q_EMIT woke();
}

bool TlsStream::keyAccepted() const {
    // The server's Finished follows only a verified binder (a HelloRetryRequest stops before it);
    // past it the server waits in the early-data state for the client's Finished.
    const OSSL_HANDSHAKE_STATE state = SSL_get_state(m_ssl);
    return SSL_is_init_finished(m_ssl) || state == TLS_ST_SW_FINISHED || state == TLS_ST_EARLY_DATA ||
           state == TLS_ST_SR_END_OF_EARLY_DATA || state == TLS_ST_SR_FINISHED;
}

bool TlsStream::helloBegun() const {
    return beginsClientHello(m_first);
}

void TlsStream::takeIn() {
    if (!m_socket || m_cut || !m_waiter) return;
    m_socket->waitForReadyRead(0);
    // A wake already posted finds no waiter, or one that checks again: waits loop until they have
    // what they wait for.
    if (m_socket && m_socket->bytesAvailable() > 0)
        if (const auto waiting = std::exchange(m_waiter, {})) waiting.resume();
}

int TlsStream::protocolVersion() const {
    return SSL_version(m_ssl);
}

int TlsStream::cipherId() const {
    const SSL_CIPHER* cipher = SSL_get_current_cipher(m_ssl);
    return cipher ? int(SSL_CIPHER_get_id(cipher) & 0xFFFF) : 0;
}

} // namespace sorvel::platform
