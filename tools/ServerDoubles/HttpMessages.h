#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace sorvel::doubles {

class HttpStream;

// Header fields in arrival order, names as written, duplicates kept.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request as the server received it.
struct HttpRequest {
    QByteArray method;
    // Path with query, exactly as on the request line.
    QByteArray target;
    QByteArray version;
    HttpHeaders headers;
    // Decoded body (Content-Length or chunked).
    QByteArray body;
    bool chunked = false;
    // Serial number of the connection it came on, from 1.
    int connection = 0;

    [[nodiscard]] QByteArray path() const;
    [[nodiscard]] QByteArray query() const;
    // The first field of that name, compared without case.
    [[nodiscard]] std::optional<QByteArray> header(const QByteArray& name) const;
    [[nodiscard]] QList<QByteArray> headerValues(const QByteArray& name) const;
};

// What the server answers one request with.
struct HttpResponse {
    struct Chunk {
        QByteArray data;
        // Wait before this piece is sent.
        std::chrono::milliseconds delay{0};
    };

    int status = 200;
    // Empty: the usual phrase for the status.
    QByteArray reason;
    HttpHeaders headers;
    QList<Chunk> body;
    // Wait before the status line.
    std::chrono::milliseconds delay{0};
    // Transfer-Encoding: chunked, one chunk per body piece.
    bool chunked = false;
    // Content-Length is added unless the response is chunked, streamed or sets its own.
    bool contentLength = true;
    // Close the connection once the response is sent (also when the request asked for it).
    bool close = false;
    // Reset the connection after the body, before a chunked body's end: a broken transfer.
    bool dropAfterBody = false;
    // Accept and read the request, never answer.
    bool neverAnswer = false;
    // The body goes on through this stream after the pieces above, until finish() or abort().
    std::shared_ptr<HttpStream> stream;
    // A file sent as the whole body, read from disk piece by piece as the client takes it.
    QString bodyFile;

    static HttpResponse text(QByteArray body, int status = 200,
                             QByteArray contentType = "text/plain; charset=utf-8");
    static HttpResponse json(QByteArray body, int status = 200);
    static HttpResponse empty(int status);
    static HttpResponse silent();
    static HttpResponse file(QString path, QByteArray contentType = "application/octet-stream");
    // A chunked text/event-stream answer whose events are written through the returned stream.
    static HttpResponse eventStream(std::shared_ptr<HttpStream> stream);

    HttpResponse& withHeader(QByteArray name, QByteArray value);
    HttpResponse& withChunk(QByteArray data, std::chrono::milliseconds delay = {});
    HttpResponse& withDelay(std::chrono::milliseconds wait);
    HttpResponse& asChunked();
    HttpResponse& closing();
    [[nodiscard]] QByteArray wholeBody() const;
};

} // namespace sorvel::doubles
