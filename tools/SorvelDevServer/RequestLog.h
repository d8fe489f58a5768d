#pragma once

#include <QFile>
#include <QString>
#include <functional>

namespace sorvel::devserver {

// The server's log: a line per request (method, path, status, time) and per code sent, on the
// console and appended to server.log in the data folder. Paths are logged without their query,
// and nothing of a body or a header, so no token, password or code given by a client is written.
class RequestLog {
public:
    explicit RequestLog(std::function<void(const QString&)> console);

    void open(const QString& path);
    void request(const QByteArray& method, const QByteArray& path, int status, qint64 microseconds);
    void note(const QString& text);

private:
    std::function<void(const QString&)> m_console;
    QFile m_file;
};

} // namespace sorvel::devserver
