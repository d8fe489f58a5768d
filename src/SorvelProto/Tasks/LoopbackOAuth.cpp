/*
 * Runs a browser sign-in that comes back to a temporary HTTP listener on this machine, and posts
 * forms to OAuth endpoints. authorize() opens the listener, has the caller build the address from
 * the redirect and state, then sleeps until handle() reads a matching redirect, the deadline
 * passes or stop() is called. All these endings go through end(), which records the result in a
 * shared Wait and wakes the coroutine by signal. One sign-in is pending at a time.
 */
#include "SorvelProto/Tasks/LoopbackOAuth.h"

#include "SorvelAPI/ThreadNetworkManager.h"
#include "SorvelProto/Tasks/CalendarReplies.h"

#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace sorvel::proto {

namespace {

// Exactly 66 characters, the set PKCE permits in a verifier; the 66 and 198 in verifier() depend
// on this length.
const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");

QString base64url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The wait ended by the deadline or by stop(): the caller's sign-in did not come back.
std::exception_ptr timedOut() {
    return std::make_exception_ptr(
        LoopbackOAuth::Failure(LoopbackOAuth::Failure::Kind::denied, QStringLiteral("timeout")));
}

} // namespace

LoopbackOAuth::LoopbackOAuth(Client client, QObject* parent)
    : QObject(parent)
    , m_client(std::move(client)) {}

LoopbackOAuth::~LoopbackOAuth() {
    stop();
}

QString LoopbackOAuth::verifier() {
    return verifier([] { return quint8(QRandomGenerator::system()->generate() & 0xff); });
}

// Makes 64 characters, within PKCE's range of 43 to 128. Each character answers to three byte
// values: 0, 66 and 132 all give 'A', 197 gives '~', and 198 is drawn again. The source must keep
// yielding bytes below 198 or the loop does not end.
QString LoopbackOAuth::verifier(const std::function<quint8()>& nextByte) {
    QString made;
    while (made.size() < 64) {
        const quint8 byte = nextByte();
        // 198 = 3 × 66: the bytes above it would favour the first characters.
        if (byte >= 198) continue;
        made += alphabet[byte % 66];
    }
    return made;
}

// PKCE's S256 form: the 32 hash bytes become 43 characters without padding.
QString LoopbackOAuth::challenge(const QString& verifier) {
    return base64url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QString LoopbackOAuth::state() {
    QByteArray bytes(32, Qt::Uninitialized);
    // Eight 32-bit words fill the 32 bytes exactly; change both numbers together.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 8);
    return base64url(bytes);
}

// No Content-Length is sent, so the browser learns where the body ends from the connection
// closing.
QByteArray LoopbackOAuth::page() {
    return QByteArrayLiteral(
               "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n") +
           QStringLiteral(
               "<html><head><meta charset=\"utf-8\"><title>SORVEL</title></head><body style=\"margin:0;"
               "height:100vh;display:flex;align-items:center;justify-content:center;background:#0E0D0C;"
               "color:#F4EFE6;font:16px -apple-system,system-ui\"><p>Готово. Можно вернуться в "
               "SORVEL.</p></body></html>")
               .toUtf8();
}

// Letters, digits and combining marks of any script stay as UTF-8 bytes; all else is
// percent-encoded, so "a-b c" becomes "a%2Db%20c". Keys are written as they are and must need no
// encoding.
QByteArray LoopbackOAuth::formBody(const QList<std::pair<QString, QString>>& fields) {
    QByteArray body;
    for (const auto& [key, value] : fields) {
        if (!body.isEmpty()) body += '&';
        body += key.toUtf8() + '=';
        // Going by code point keeps a surrogate pair together as one character.
        for (const char32_t point : value.toUcs4()) {
            const QString character = QString::fromUcs4(&point, 1);
            const QByteArray bytes = character.toUtf8();
            const QChar::Category category = QChar::category(point);
            const bool literal = QChar::isLetterOrNumber(point) || category == QChar::Mark_NonSpacing ||
                                 category == QChar::Mark_SpacingCombining ||
                                 category == QChar::Mark_Enclosing;
            if (literal) {
                body += bytes;
                continue;
            }
            for (const char byte : bytes)
                body +=
                    '%' +
                    QByteArray::number(static_cast<unsigned char>(byte), 16).rightJustified(2, '0').toUpper();
        }
    }
    return body;
}

// Returns the JSON object of a 2xx reply, or an empty object if the body is not one, so callers
// must check for the fields they need. Other statuses throw denied with error_description, else
// error, else the code.
QCoro::Task<QJsonObject> LoopbackOAuth::form(QUrl address, QList<std::pair<QString, QString>> fields) {
    QNetworkRequest request(address);
    request.setTransferTimeout(60000);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    std::unique_ptr<QNetworkReply> reply(api::threadNetworkManager().post(request, formBody(fields)));
    const CalendarReplies::Cap cap(*reply);
    // A reply that has already finished will not signal again, and awaiting it would hang.
    if (!reply->isFinished()) {
        auto finishing = qCoro(reply.get(), &QNetworkReply::finished);
        co_await std::move(finishing);
    }
    if (cap.exceeded()) throw CalendarReplies::TooLarge();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer arrived, so this is reported as a network error rather than a
    // refusal.
    if (!status.isValid())
        throw ForeignError(QStringLiteral("QNetworkReply"), int(reply->error()), reply->errorString());
    const QJsonDocument document = QJsonDocument::fromJson(cap.body());
    const QJsonObject answer = document.isObject() ? document.object() : QJsonObject();
    const int code = status.toInt();
    if (code >= 200 && code <= 299) co_return answer;
    if (answer.value(QStringLiteral("error_description")).isString())
        throw Failure(Failure::Kind::denied, answer.value(QStringLiteral("error_description")).toString());
    if (answer.value(QStringLiteral("error")).isString())
        throw Failure(Failure::Kind::denied, answer.value(QStringLiteral("error")).toString());
    throw Failure(Failure::Kind::denied, QStringLiteral("код ") + QString::number(code));
}

quint16 LoopbackOAuth::port() const {
    return m_listener ? m_listener->serverPort() : 0;
}

QCoro::Task<LoopbackOAuth::Grant> LoopbackOAuth::authorize(
    std::function<std::optional<QUrl>(const QString& redirect, const QString& state)> build) {
    // Ends any earlier sign-in, whose caller gets the timeout failure.
    stop();
    auto* listener = new QTcpServer(this);
    // Port 0 lets the system pick a free one, so the redirect can be built only after listening.
    if (!listener->listen(QHostAddress::LocalHost, 0) || listener->serverPort() == 0) {
        delete listener;
        throw Failure(Failure::Kind::noPort);
    }
    m_listener = listener;
    QObject::connect(listener, &QTcpServer::newConnection, this, [this, listener] {
        while (QTcpSocket* socket = listener->nextPendingConnection()) {
            // The socket would otherwise belong to the listener and die with it in stop(), perhaps
            // before the page is sent.
            socket->setParent(this);
            // Only the first read counts, at most 8 KiB of it.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (socket->property("answered").toBool()) return;
                socket->setProperty("answered", true);
                const QByteArray request = socket->read(8192);
                socket->write(page());
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                    if (socket->bytesToWrite() == 0) socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QPointer<LoopbackOAuth> self(this);
                // Handled on a later event loop pass, because ending the wait resumes the caller,
                // who may stop or destroy this object while the socket's signal is still running.
                QTimer::singleShot(0, this, [self, request] {
                    if (self) self->handle(request);
                });
            });
        }
    });
    const QString redirect = QStringLiteral("http://127.0.0.1:%1").arg(listener->serverPort());
    const auto wait = std::make_shared<Wait>();
    wait->state = state();
    const std::optional<QUrl> address = build(redirect, wait->state);
    if (!address) throw Failure(Failure::Kind::noPort);
    m_pending = wait;
    // The timer holds its own wait, so a deadline left from a finished sign-in finds it done and
    // leaves a newer one alone.
    QTimer::singleShot(m_client.wait, this, [this, wait] { end(wait, std::nullopt, timedOut()); });
    if (m_client.openUrl) m_client.openUrl(*address);
    // The flag is tested before sleeping, as the wait may already have ended while the browser was
    // being opened, and after each wake, as the signal does not say which wait ended.
    while (!wait->done) {
        auto ending = qCoro(this, &LoopbackOAuth::waitEnded);
        co_await std::move(ending);
    }
    if (wait->error) std::rethrow_exception(wait->error);
    co_return Grant{*wait->code, redirect};
}

// The first result wins; later calls do nothing. Callers pass either a code or an error, which
// authorize() relies on when it reads the code.
void LoopbackOAuth::end(const std::shared_ptr<Wait>& wait, std::optional<QString> code,
                        std::exception_ptr error) {
    if (!wait || wait->done) return;
    wait->done = true;
    wait->code = std::move(code);
    wait->error = std::move(error);
    // `wait` may refer to m_pending itself and be null after this reset, so its fields are filled
    // in first. Resetting before the signal lets a resumed caller start another sign-in.
    if (m_pending == wait) m_pending.reset();
    Q_EMIT waitEnded();
}

void LoopbackOAuth::stop() {
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    // A forgotten wait still ends, so whoever awaits it is told.
    end(m_pending, std::nullopt, timedOut());
}

// Takes the target from the request line: "GET /?state=S&code=C HTTP/1.1" gives
// "/?state=S&code=C". Requests without a query, such as one for an icon, leave the wait running.
void LoopbackOAuth::handle(const QByteArray& request) {
    const QList<QByteArray> lines = request.split('\n');
    QByteArray first;
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (!line.isEmpty()) {
            first = line;
            break;
        }
    }
    const QList<QByteArray> pieces = first.split(' ');
    QList<QByteArray> parts;
    for (const QByteArray& piece : pieces)
        if (!piece.isEmpty()) parts.append(piece);
    if (parts.size() < 2) return;
    const QUrl url(QStringLiteral("http://127.0.0.1") + QString::fromUtf8(parts[1]), QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery()) return;
    const QUrlQuery query(url);
    if (!m_pending) return;
    // Another page's redirect (no state, or another one) is answered and ends nothing.
    if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != m_pending->state) return;
    const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (!error.isEmpty()) {
        end(m_pending, std::nullopt, std::make_exception_ptr(Failure(Failure::Kind::denied, error)));
        return;
    }
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // With neither an error nor a code, the wait goes on until another redirect or the deadline.
    if (!code.isEmpty()) end(m_pending, code, nullptr);
}

} // namespace sorvel::proto
