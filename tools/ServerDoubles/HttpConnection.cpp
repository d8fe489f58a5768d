/*
 * Turns the bytes of one client socket into requests and writes the responses back one at a time.
 * Incoming data goes through the parser, which queues whole requests; the answering side takes the
 * first of the queue, sends head, pieces, file and stream in that order, and the end of one
 * response starts the next. Delays and stream operations come back through the event loop, so the
 * state of the current response lives in members between the steps. Parsing problems are thrown
 * and caught where the data came in, so that a refusal can wait its turn behind requests already
 * queued.
 */
#include "HttpConnection.h"

#include "HttpStream.h"

#include <QFileInfo>
#include <QSslSocket>
#include <QTimer>

namespace sorvel::doubles {
namespace {

// What is written from a file at a time, and how much may wait unsent before the next piece.
constexpr qint64 filePiece = 256 * 1024;

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The client asks for the connection to end after this request's answer.
bool closesConnection(const HttpRequest& request) {
    const QByteArray connection = request.header("Connection").value_or("").toLower();
    // HTTP/1.1 stays open unless the client says "close"; HTTP/1.0 closes unless it says
    // "keep-alive".
    return connection == "close" || (request.version == "HTTP/1.0" && connection != "keep-alive");
}

bool hasHeader(const HttpHeaders& headers, const QByteArray& name) {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// Chunked data goes out as its size in hex, CRLF, the data and CRLF: 26 bytes are sent behind
// "1a\r\n". Callers leave out empty data, because a chunk of size 0 would end the body.
QByteArray frame(const QByteArray& data, bool chunked) {
    if (!chunked) return data;
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// Thrown by decodeChunked(), which knows no connection; onReadyRead() turns the two types into
// refusals with status 400 and 413.
struct BadFraming {};
struct TooLarge {};

// A chunked body at the front of buffer: the decoded bytes and how much of buffer it took, or
// nothing while it is incomplete. A body that would pass limit (0: none) is refused as soon as a
// chunk's size says so.
std::optional<std::pair<QByteArray, qsizetype>> decodeChunked(const QByteArray& buffer, qsizetype limit) {
    // Each call decodes from the front again and keeps nothing in between, so the caller must
    // leave the buffer as it is until the whole body has arrived.
    QByteArray body;
    qsizetype at = 0;
    while (true) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", at);
        if (lineEnd < 0) return std::nullopt;
        QByteArray sizeText = buffer.mid(at, lineEnd - at);
        // Chunk extensions are dropped: "1a;name=x" is read as 1a, that is 26 bytes.
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0) sizeText.truncate(semicolon);
        bool ok = false;
        const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
        // An empty size line fails the conversion too and counts as bad framing.
        if (!ok || size < 0) throw BadFraming{};
        at = lineEnd + 2;
        if (size == 0) {
            // Trailer fields until an empty line.
            while (true) {
                const qsizetype end = buffer.indexOf("\r\n", at);
                if (end < 0) return std::nullopt;
                // After "0\r\n" a second CRLF is an empty line at once, so a body without trailers
                // ends here in the first round.
                const bool blank = end == at;
                at = end + 2;
                if (blank) return std::make_pair(body, at);
            }
        }
        // With a limit of 100 and 60 bytes decoded, a chunk of 41 is refused before its data has
        // come in.
        if (limit > 0 && size > limit - body.size()) throw TooLarge{};
        // Subtracted rather than added: a size near the type's limit must not wrap around.
        if (size > buffer.size() - at - 2) return std::nullopt;
        body += buffer.mid(at, size);
        // Steps over the data and the CRLF behind it; the check above made sure that both are in
        // the buffer.
        at += size + 2;
    }
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, int serial, const HttpServerEvents& events,
                               const HttpLimits& limits)
    : m_socket(socket)
    , m_serial(serial)
    , m_events(events)
    , m_limits(limits) {
    // As a child the socket is deleted together with the connection.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
    connect(socket, &QTcpSocket::disconnected, this, [this] { onDisconnected(); });
    // Heads and body pieces raise this signal too, but only a file has to be topped up as the
    // socket drains.
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_file) sendFile();
    });
    if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
        connect(tls, &QSslSocket::encrypted, this, [this] {
            if (m_events.encrypted) m_events.encrypted();
        });
        // TLS errors reset the connection instead of being ignored.
        connect(tls, &QSslSocket::sslErrors, this, [tls](const QList<QSslError>&) { tls->abort(); });
    }
}

// Needed when the object is deleted without onDisconnected() having run; after that handler there
// is no stream left and this does nothing.
HttpConnection::~HttpConnection() {
    releaseStream();
}

void HttpConnection::closeNow() {
    // Set first, because abort() can emit disconnected at once and onDisconnected() reads the flag
    // to tell which side closed.
    m_closingByServer = true;
    m_socket->abort();
}

void HttpConnection::onReadyRead() {
    // Nothing after a refusal or after the request that closes the connection is a request.
    if (m_refusal || m_lastRead) {
        // Still read and thrown away, so that the data does not pile up in the socket.
        m_socket->readAll();
        return;
    }
    m_buffer += m_socket->readAll();
    try {
        // One read may hold several pipelined requests or only a part of one, so the loop runs
        // until parseOne() needs more bytes or has read the last request.
        while (parseOne()) {
        }
    } catch (const Refusal& refusal) {
        refuse(refusal);
    } catch (const BadFraming&) {
        refuse({400, "malformed chunked body"});
    } catch (const TooLarge&) {
        refuse({413, "request body too large"});
    }
}

// Reads at most one request and tells whether another may follow. A parsed head is kept in m_head
// and its bytes leave the buffer, so later calls for the same request only wait for the body.
bool HttpConnection::parseOne() {
    if (!m_head) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            // A head whose end is not in sight yet is already too long once the buffer passes the
            // limit; the check further down catches one that arrived complete.
            if (m_limits.headBytes > 0 && m_buffer.size() > m_limits.headBytes)
                throw Refusal{431, "request head too large"};
            return false;
        }
        if (m_limits.headBytes > 0 && end > m_limits.headBytes) throw Refusal{431, "request head too large"};
        m_head = parseHead(m_buffer.left(end));
        m_buffer.remove(0, end + 4);
        // Called only for what it throws: a bad or too large length is refused before the client
        // is told to continue with the body.
        if (!m_head->chunked) contentLength(*m_head);
        if (m_head->header("Expect").value_or("").toLower() == "100-continue")
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    HttpRequest& request = *m_head;
    if (request.chunked) {
        const auto decoded = decodeChunked(m_buffer, m_limits.bodyBytes);
        if (!decoded) {
            // The undecoded buffer holds chunk framing besides the data, hence the slack: a limit
            // of 800 lets it grow to 800 + 100 + 64 = 964 bytes.
            if (m_limits.bodyBytes > 0 && m_buffer.size() > m_limits.bodyBytes + m_limits.bodyBytes / 8 + 64)
                throw Refusal{413, "request body too large"};
            return false;
        }
        if (m_limits.bodyBytes > 0 && decoded->first.size() > m_limits.bodyBytes)
            throw Refusal{413, "request body too large"};
        request.body = decoded->first;
        m_buffer.remove(0, decoded->second);
    } else {
        const qsizetype length = contentLength(request);
        if (m_buffer.size() < length) return false;
        request.body = m_buffer.left(length);
        m_buffer.remove(0, length);
    }
    // The request is moved out and m_head reset before received(), which may answer on the spot;
    // the parser must be ready for the next request by then.
    HttpRequest whole = std::move(request);
    m_head.reset();
    const bool last = closesConnection(whole);
    if (last) {
        m_lastRead = true;
        m_buffer.clear();
    }
    received(std::move(whole));
    return !last;
}

// Lines are split at LF and a CR at the end is cut off. The request line needs exactly three parts
// with single spaces between them, since a double space makes an empty fourth part.
HttpRequest HttpConnection::parseHead(const QByteArray& head) const {
    const QList<QByteArray> lines = head.split('\n');
    HttpRequest request;
    const QList<QByteArray> parts = lines.value(0).trimmed().split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || !parts[2].startsWith("HTTP/1."))
        throw Refusal{400, "bad request line"};
    request.method = parts[0];
    request.target = parts[1];
    request.version = parts[2];
    request.connection = m_serial;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // Refuses both a line without a colon (-1) and one with an empty name (0).
        if (colon <= 0) throw Refusal{400, "bad header line"};
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // When this is set, parseOne() goes by the chunks and does not look at Content-Length.
    request.chunked = request.header("Transfer-Encoding").value_or("").toLower().contains("chunked");
    return request;
}

// No such header means no body. Runs once when the head is parsed and again on each try to read
// the body.
qsizetype HttpConnection::contentLength(const HttpRequest& request) const {
    const std::optional<QByteArray> text = request.header("Content-Length");
    if (!text) return 0;
    bool ok = false;
    const qsizetype length = text->trimmed().toLongLong(&ok);
    if (!ok || length < 0) throw Refusal{400, "bad Content-Length"};
    if (m_limits.bodyBytes > 0 && length > m_limits.bodyBytes) throw Refusal{413, "request body too large"};
    return length;
}

// The refusal is answered after the requests before it, and the connection closes after it.
void HttpConnection::refuse(const Refusal& refusal) {
    // Behind unreadable bytes there is no telling where a next request would begin, so the rest is
    // dropped.
    m_buffer.clear();
    m_head.reset();
    if (!m_events.refuse) return closeNow();
    m_refusal = refusal;
    // While a response is under way the refusal waits for finishResponse() to call answerNext().
    if (!m_busy) answerNext();
}

void HttpConnection::received(HttpRequest request) {
    // Reported on arrival, which can be well before the answer when earlier requests are still
    // being served.
    if (m_events.received) m_events.received(request);
    m_waiting.append(std::move(request));
    if (!m_busy) answerNext();
}

// Must run only while no response is under way, since m_response, m_next, m_file and m_stream hold
// the state of just one. A refusal comes up when the queue is empty, and m_refusalSent keeps it
// from being sent twice.
void HttpConnection::answerNext() {
    if (m_silent) return;
    if (m_waiting.isEmpty()) {
        if (m_refusal && !m_refusalSent) {
            m_refusalSent = true;
            start(m_events.refuse(m_refusal->status, m_refusal->reason), true);
        }
        return;
    }
    const HttpRequest request = m_waiting.takeFirst();
    HttpResponse response = m_events.answer(request);
    if (response.neverAnswer) {
        // Blocks the whole connection: later requests are still read and queued, but the check at
        // the top keeps them unanswered.
        m_silent = true;
        return;
    }
    start(std::move(response), closesConnection(request));
}

void HttpConnection::start(HttpResponse response, bool closeAfter) {
    m_response = std::move(response);
    m_busy = true;
    m_closeAfter = closeAfter || m_response.close;
    m_next = 0;
    later(m_response.delay, [this] { sendHead(); });
}

// Without a delay the step runs at once, inside the caller. The timer is bound to this object, so
// a pending step is dropped if the connection is deleted first.
void HttpConnection::later(std::chrono::milliseconds delay, std::function<void()> step) {
    if (delay.count() <= 0)
        step();
    else
        QTimer::singleShot(delay, this, std::move(step));
}

void HttpConnection::sendHead() {
    // A stream without chunks has neither a known length nor an end mark, so closing the
    // connection is what ends its body.
    const bool unframed = !m_response.chunked && m_response.stream;
    if (unframed) m_closeAfter = true;
    qint64 length = m_response.wholeBody().size();
    if (!m_response.bodyFile.isEmpty()) {
        m_file = std::make_unique<QFile>(m_response.bodyFile);
        // The file is opened before anything of the head is written, so a failure can still become
        // a 500.
        if (!m_file->open(QIODevice::ReadOnly)) {
            m_file.reset();
            m_response = HttpResponse::text("the file is gone", 500);
            m_closeAfter = true;
            length = m_response.wholeBody().size();
        } else {
            // Pieces are sent ahead of the file and both count: 10 bytes of pieces and a file of
            // 90 make a length of 100.
            length += m_file->size();
        }
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_response.status) + ' ' +
                      (m_response.reason.isEmpty() ? reasonPhrase(m_response.status) : m_response.reason) +
                      "\r\n";
    for (const auto& [name, value] : m_response.headers)
        head += name + ": " + value + "\r\n";
    // Fields the response sets itself win; the ones below are added only when no field of that
    // name is there.
    if (m_response.chunked && !hasHeader(m_response.headers, "Transfer-Encoding"))
        head += "Transfer-Encoding: chunked\r\n";
    if (!m_response.chunked && !unframed && m_response.contentLength &&
        !hasHeader(m_response.headers, "Content-Length"))
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (m_closeAfter && !hasHeader(m_response.headers, "Connection")) head += "Connection: close\r\n";
    m_socket->write(head + "\r\n");
    sendBody();
}

// Sends one piece per call and goes on with itself. m_next moves inside the step, so it still
// names the right piece after a delay.
void HttpConnection::sendBody() {
    if (m_next >= m_response.body.size()) {
        if (m_file) return sendFile();
        return bodySent();
    }
    const HttpResponse::Chunk& chunk = m_response.body[m_next];
    later(chunk.delay, [this] {
        const QByteArray data = m_response.body[m_next++].data;
        if (!data.isEmpty()) m_socket->write(frame(data, m_response.chunked));
        sendBody();
    });
}

// Called again as the socket drains, so a large file never sits in memory whole.
void HttpConnection::sendFile() {
    // bytesWritten can fire while pieces wait for their delay, and the file must not overtake
    // them.
    if (m_next < m_response.body.size()) return;
    // Tops up while less than 256 KiB is unsent, so a little over 512 KiB waits at the most.
    while (m_file && m_socket->bytesToWrite() < filePiece) {
        const QByteArray piece = m_file->read(filePiece);
        if (piece.isEmpty()) {
            // An empty read is either the end or a read error; an error resets the connection, so
            // that the client does not take a short body for a whole one.
            const bool complete = m_file->atEnd();
            // Dropped before bodySent(), which may start the next response and open another file
            // in m_file.
            m_file.reset();
            if (!complete) return closeNow();
            return bodySent();
        }
        m_socket->write(frame(piece, m_response.chunked));
    }
}

void HttpConnection::bodySent() {
    if (m_response.dropAfterBody) {
        // abort() discards unsent data, so as much as the system takes now is pushed out first.
        m_socket->flush();
        return closeNow();
    }
    if (m_response.stream) return attachStream();
    finishResponse();
}

void HttpConnection::attachStream() {
    m_stream = m_response.stream;
    // Valid while attached: the stream is detached before this connection goes.
    m_stream->attach([this](HttpStream::Op op, QByteArray data) {
        // The sink runs on the writer's thread under the stream's lock. Queueing moves the work to
        // this object's thread, keeps the order, and lets streamOp() call detach() without locking
        // the same mutex twice.
        QMetaObject::invokeMethod(
            this, [this, op, data] { streamOp(op, data); }, Qt::QueuedConnection);
    });
}

void HttpConnection::releaseStream() {
    if (m_stream) m_stream->detach();
    m_stream.reset();
}

void HttpConnection::streamOp(HttpStream::Op op, const QByteArray& data) {
    // An operation queued before the stream was released can still arrive here.
    if (!m_stream) return;
    switch (op) {
    case HttpStream::Op::write:
        if (!data.isEmpty()) m_socket->write(frame(data, m_response.chunked));
        break;
    case HttpStream::Op::finish:
        // Released first, because finishResponse() may start a response that brings its own
        // stream.
        releaseStream();
        finishResponse();
        break;
    case HttpStream::Op::abort:
        releaseStream();
        closeNow();
        break;
    }
}

void HttpConnection::finishResponse() {
    // The chunk of size 0 that ends the body. Dropped and aborted responses do not get here, so
    // their clients see a cut transfer.
    if (m_response.chunked) m_socket->write("0\r\n\r\n");
    m_busy = false;
    if (m_closeAfter) {
        m_closingByServer = true;
        // Unlike abort(), this still sends what is waiting before it closes.
        m_socket->disconnectFromHost();
        return;
    }
    answerNext();
}

void HttpConnection::onDisconnected() {
    if (m_events.closed) m_events.closed(!m_closingByServer);
    // Must come before releaseStream(), which gives up the pointer.
    if (m_stream && !m_closingByServer) m_stream->markClosedByClient();
    releaseStream();
    m_file.reset();
    // This runs inside a signal of the socket, a child of this object, so deletion has to wait for
    // the event loop.
    deleteLater();
}

} // namespace sorvel::doubles
