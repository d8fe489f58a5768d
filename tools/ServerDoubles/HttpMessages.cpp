/*
 * Reads parts out of a request and builds responses. The static makers fill in a new HttpResponse,
 * and the chaining methods change it in place and return it. Nothing is sent or opened here;
 * HttpConnection acts on the fields later.
 */
#include "HttpMessages.h"

#include "HttpStream.h"

namespace sorvel::doubles {

// For "/a?b=1" this gives "/a" and query() gives "b=1".
QByteArray HttpRequest::path() const {
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

// Empty both for "/a" and for "/a?".
QByteArray HttpRequest::query() const {
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

std::optional<QByteArray> HttpRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return std::nullopt;
}

QList<QByteArray> HttpRequest::headerValues(const QByteArray& name) const {
    QList<QByteArray> values;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) values.append(value);
    }
    return values;
}

HttpResponse HttpResponse::text(QByteArray body, int status, QByteArray contentType) {
    HttpResponse response;
    response.status = status;
    response.headers.append({"Content-Type", std::move(contentType)});
    response.body.append({std::move(body), {}});
    return response;
}

HttpResponse HttpResponse::json(QByteArray body, int status) {
    return text(std::move(body), status, "application/json");
}

// Has no body piece, yet "Content-Length: 0" is still sent.
HttpResponse HttpResponse::empty(int status) {
    HttpResponse response;
    response.status = status;
    return response;
}

HttpResponse HttpResponse::silent() {
    HttpResponse response;
    response.neverAnswer = true;
    return response;
}

// A file that cannot be opened shows only when the response is sent, as a 500.
HttpResponse HttpResponse::file(QString path, QByteArray contentType) {
    HttpResponse response;
    response.headers.append({"Content-Type", std::move(contentType)});
    response.bodyFile = std::move(path);
    return response;
}

HttpResponse HttpResponse::eventStream(std::shared_ptr<HttpStream> stream) {
    HttpResponse response;
    response.headers.append({QByteArray("Content-Type"), QByteArray("text/event-stream")});
    response.headers.append({QByteArray("Cache-Control"), QByteArray("no-cache")});
    // Chunks mark the end of the body, so the connection can stay open after finish().
    response.chunked = true;
    response.stream = std::move(stream);
    return response;
}

// Adds and does not replace: a name given twice is sent twice.
HttpResponse& HttpResponse::withHeader(QByteArray name, QByteArray value) {
    headers.append({std::move(name), std::move(value)});
    return *this;
}

// The wait counts from the sending of the piece before.
HttpResponse& HttpResponse::withChunk(QByteArray data, std::chrono::milliseconds wait) {
    body.append({std::move(data), wait});
    return *this;
}

HttpResponse& HttpResponse::withDelay(std::chrono::milliseconds wait) {
    delay = wait;
    return *this;
}

HttpResponse& HttpResponse::asChunked() {
    chunked = true;
    return *this;
}

HttpResponse& HttpResponse::closing() {
    close = true;
    return *this;
}

// Joins the pieces only; the size of a bodyFile has to be added by the caller.
QByteArray HttpResponse::wholeBody() const {
    QByteArray all;
    for (const Chunk& chunk : body)
        all += chunk.data;
    return all;
}

} // namespace sorvel::doubles
