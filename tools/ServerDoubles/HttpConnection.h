#pragma once

#include "HttpListener.h"
#include "HttpStream.h"

#include <QFile>
#include <QTcpSocket>
#include <memory>

namespace sorvel::doubles {

// One client connection of a listener: reads requests in order, answers each in turn.
class HttpConnection : public QObject {
public:
    HttpConnection(QTcpSocket* socket, int serial, const HttpServerEvents& events, const HttpLimits& limits);
    ~HttpConnection() override;

    void closeNow();

private:
    // Thrown while reading a request that cannot be served.
    struct Refusal {
        int status;
        QByteArray reason;
    };

    void onReadyRead();
    bool parseOne();
    HttpRequest parseHead(const QByteArray& head) const;
    qsizetype contentLength(const HttpRequest& request) const;
    void refuse(const Refusal& refusal);
    void received(HttpRequest request);
    void answerNext();
    void start(HttpResponse response, bool closeAfter);
    void later(std::chrono::milliseconds delay, std::function<void()> step);
    void sendHead();
    void sendBody();
    void sendFile();
    void bodySent();
    void attachStream();
    void releaseStream();
    void streamOp(HttpStream::Op op, const QByteArray& data);
    void finishResponse();
    void onDisconnected();

    QTcpSocket* m_socket;
    int m_serial;
    const HttpServerEvents& m_events;
    HttpLimits m_limits;
    QByteArray m_buffer;
    std::optional<HttpRequest> m_head;
    QList<HttpRequest> m_waiting;
    HttpResponse m_response;
    std::shared_ptr<HttpStream> m_stream;
    std::unique_ptr<QFile> m_file;
    qsizetype m_next = 0;
    bool m_busy = false;
    bool m_silent = false;
    std::optional<Refusal> m_refusal;
    bool m_refusalSent = false;
    // The request that closes the connection has been read: what follows it is never read.
    bool m_lastRead = false;
    bool m_closeAfter = false;
    bool m_closingByServer = false;
};

} // namespace sorvel::doubles
