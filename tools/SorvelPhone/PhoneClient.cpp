#include "PhoneClient.h"

#include "SorvelProto/Link/Frame.h"
#include "SorvelProto/Link/LinkProtocol.h"
#include "SorvelProto/Link/PairingCode.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace sorvel::phone {

namespace L = proto::SorvelLink;

namespace {

struct ClientKey {
    QByteArray key;
    QByteArray identity;
};

int keyIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

int useSession(SSL* ssl, const EVP_MD*, const unsigned char** id, size_t* idLength, SSL_SESSION** session) {
    const auto* key = static_cast<const ClientKey*>(SSL_get_ex_data(ssl, keyIndex()));
    const unsigned char suite[] = {0x13, 0x01};
    SSL_SESSION* made = SSL_SESSION_new();
    SSL_SESSION_set1_master_key(made, reinterpret_cast<const unsigned char*>(key->key.constData()),
                                std::size_t(key->key.size()));
    SSL_SESSION_set_cipher(made, SSL_CIPHER_find(ssl, suite));
    SSL_SESSION_set_protocol_version(made, TLS1_3_VERSION);
    *id = reinterpret_cast<const unsigned char*>(key->identity.constData());
    *idLength = std::size_t(key->identity.size());
    *session = made;
    return 1;
}

unsigned int oldPsk(SSL* ssl, const char*, char* identity, unsigned int maxIdentity, unsigned char* psk,
                    unsigned int maxPsk) {
    const auto* key = static_cast<const ClientKey*>(SSL_get_ex_data(ssl, keyIndex()));
    if (unsigned(key->identity.size()) + 1 > maxIdentity || unsigned(key->key.size()) > maxPsk) return 0;
    std::memcpy(identity, key->identity.constData(), std::size_t(key->identity.size()));
    identity[key->identity.size()] = 0;
    std::memcpy(psk, key->key.constData(), std::size_t(key->key.size()));
    return unsigned(key->key.size());
}

std::string lastError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    char text[256] = "closed";
    if (code) ERR_error_string_n(code, text, sizeof text);
    return text;
}

} // namespace

PhoneConnection::PhoneConnection(const QString& host, quint16 port, const PhoneOptions& options) {
    try {
        open(host, port, options);
    } catch (...) {
        release();
        throw;
    }
}

void PhoneConnection::open(const QString& host, quint16 port, const PhoneOptions& options) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0 ||
        !found)
        throw PhoneError("no such host");
    m_socket = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!options.source.isEmpty()) {
        addrinfo sourceHints{};
        sourceHints.ai_family = found->ai_family;
        sourceHints.ai_socktype = SOCK_STREAM;
        sourceHints.ai_flags = AI_NUMERICHOST;
        addrinfo* local = nullptr;
        const bool bound = getaddrinfo(options.source.toUtf8().constData(), nullptr, &sourceHints, &local) == 0 &&
                           local && ::bind(m_socket, local->ai_addr, local->ai_addrlen) == 0;
        if (local) freeaddrinfo(local);
        if (!bound) {
            freeaddrinfo(found);
            throw PhoneError("cannot connect from " + options.source.toStdString());
        }
    }
    const int connected = ::connect(m_socket, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);
    if (connected != 0) throw PhoneError("connection refused");

    prepare(options);
    if (options.helloGap.count() > 0) sendHelloInTwo(options.helloGap);
    SSL_set_fd(m_ssl, m_socket);
    if (SSL_connect(m_ssl) != 1) throw PhoneError("handshake failed: " + lastError());
}

void PhoneConnection::prepare(const PhoneOptions& options) {
    m_context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(m_context, SSL_VERIFY_NONE, nullptr);
    switch (options.tls) {
    case PhoneOptions::Tls::phone:
        SSL_CTX_set_min_proto_version(m_context, TLS1_3_VERSION);
        SSL_CTX_set_ciphersuites(m_context, "TLS_AES_128_GCM_SHA256");
        SSL_CTX_set_psk_use_session_callback(m_context, useSession);
        break;
    case PhoneOptions::Tls::tls12Only:
        SSL_CTX_set_max_proto_version(m_context, TLS1_2_VERSION);
        SSL_CTX_set_cipher_list(m_context, "PSK-AES128-GCM-SHA256");
        SSL_CTX_set_psk_client_callback(m_context, oldPsk);
        break;
    case PhoneOptions::Tls::noPsk:
        SSL_CTX_set_min_proto_version(m_context, TLS1_3_VERSION);
        break;
    }
    m_ssl = SSL_new(m_context);
    SSL_set_ex_data(m_ssl, keyIndex(),
                    new ClientKey{L::key(options.code),
                                  options.identity.isEmpty()
                                      ? QByteArray(L::keyIdentity.data(), qsizetype(L::keyIdentity.size()))
                                      : options.identity});
}

QByteArray PhoneConnection::hello(const PhoneOptions& options) {
    PhoneConnection phone;
    phone.prepare(options);
    return phone.helloInMemory();
}

QByteArray PhoneConnection::helloInMemory() {
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(in, -1);
    SSL_set_bio(m_ssl, in, out);
    SSL_connect(m_ssl);
    QByteArray hello;
    char buffer[4096];
    for (int got = 0; (got = BIO_read(out, buffer, int(sizeof buffer))) > 0;)
        hello.append(buffer, got);
    if (hello.isEmpty()) throw PhoneError("no hello was made");
    return hello;
}

// The hello is made into memory and sent in two halves (each a segment of its own); the
// handshake then goes on over the socket.
void PhoneConnection::sendHelloInTwo(std::chrono::milliseconds gap) {
    const QByteArray hello = helloInMemory();
    const int noDelay = 1;
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    const qsizetype half = hello.size() / 2;
    const auto sendAll = [this](const char* bytes, qsizetype size) {
        for (qsizetype sent = 0; sent < size;) {
            const ssize_t wrote = ::send(m_socket, bytes + sent, std::size_t(size - sent), MSG_NOSIGNAL);
            if (wrote <= 0) throw PhoneError("send failed");
            sent += wrote;
        }
    };
    sendAll(hello.constData(), half);
    std::this_thread::sleep_for(gap);
    sendAll(hello.constData() + half, hello.size() - half);
}

PhoneConnection::~PhoneConnection() {
    release();
}

void PhoneConnection::release() {
    if (m_ssl) {
        delete static_cast<ClientKey*>(SSL_get_ex_data(m_ssl, keyIndex()));
        SSL_free(m_ssl);
    }
    SSL_CTX_free(m_context);
    if (m_socket >= 0) ::close(m_socket);
    m_ssl = nullptr;
    m_context = nullptr;
    m_socket = -1;
}

void PhoneConnection::send(const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const int wrote = SSL_write(m_ssl, bytes.constData() + sent,
                                    int(std::min<qsizetype>(bytes.size() - sent, 1 << 16)));
        if (wrote <= 0) throw PhoneError("send failed: " + lastError());
        sent += wrote;
    }
}

void PhoneConnection::sendFrame(const QByteArray& body) {
    send(L::frame(body));
}

QByteArray PhoneConnection::receiveExactly(qint64 n) {
    QByteArray bytes;
    char buffer[65536];
    while (bytes.size() < n) {
        const int got =
            SSL_read(m_ssl, buffer, int(std::min<qint64>(qint64(sizeof buffer), n - bytes.size())));
        if (got <= 0) throw PhoneError("the computer ended the stream");
        bytes.append(buffer, got);
    }
    return bytes;
}

QByteArray PhoneConnection::receiveFrame() {
    const auto length = L::length(receiveExactly(4));
    return receiveExactly(qint64(*length));
}

bool PhoneConnection::receivesEnd() {
    char byte = 0;
    const int got = SSL_read(m_ssl, &byte, 1);
    return got <= 0 && SSL_get_error(m_ssl, got) == SSL_ERROR_ZERO_RETURN;
}

int PhoneConnection::protocolVersion() const {
    return SSL_version(m_ssl);
}

int PhoneConnection::cipherId() const {
    const SSL_CIPHER* cipher = SSL_get_current_cipher(m_ssl);
    return cipher ? int(SSL_CIPHER_get_id(cipher) & 0xFFFF) : 0;
}

} // namespace sorvel::phone
