/*
 * Builds the text of log lines and sends them all through note(), which puts the UTC time in front
 * and passes the line to the console callback and the file. Until open() has succeeded, lines
 * reach only the callback.
 */
#include "RequestLog.h"

#include <QDateTime>

namespace sorvel::devserver {

RequestLog::RequestLog(std::function<void(const QString&)> console)
    : m_console(std::move(console)) {}

void RequestLog::open(const QString& path) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Empty parts become "-", so the fields keep their places; 1234 microseconds prints as "1.2 ms".
void RequestLog::request(const QByteArray& method, const QByteArray& path, int status, qint64 microseconds) {
    // Control characters of a hostile target would forge lines.
    QByteArray printable = path.left(300);
    for (char& c : printable)
        if (uchar(c) < 0x20 || uchar(c) == 0x7f) c = '?';
    note(QStringLiteral("%1 %2 %3 %4 ms")
             .arg(QString::fromLatin1(method.isEmpty() ? QByteArray("-") : method.left(16)),
                  QString::fromLatin1(printable.isEmpty() ? QByteArray("-") : printable))
             .arg(status)
             .arg(double(microseconds) / 1000.0, 0, 'f', 1));
}

void RequestLog::note(const QString& text) {
    const QString line =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + text;
    if (m_console) m_console(line);
    if (m_file.isOpen()) {
        m_file.write(line.toUtf8() + '\n');
        // Flushed per line, so the file is current while the server still runs.
        m_file.flush();
    }
}

} // namespace sorvel::devserver
