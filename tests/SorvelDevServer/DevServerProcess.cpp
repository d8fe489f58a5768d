/*
 * Runs the server binary as a child process and learns its state by reading what it prints.
 * Starting it polls the console until the port appears, and every URL is built from that port, so
 * URLs are of use only between start and stop. Output is drained into one growing text, which the
 * port search, the mailed codes and failure messages share. A separate helper runs the binary to
 * its end for cases where it must refuse to start.
 */
#include "DevServerProcess.h"

#include "support/BuildTree.h"
#include "support/EventLoop.h"

#include <QRegularExpression>
#include <stdexcept>

namespace sorvel::test {

DevServerProcess::DevServerProcess(QString dataDirectory, QStringList extraArguments)
    : m_data(std::move(dataDirectory))
    , m_extra(std::move(extraArguments)) {}

void DevServerProcess::start() {
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), m_data};
    // Extra arguments come last, so a caller's own --port follows the default 0, which asks the
    // system for a free port.
    arguments += m_extra;
    m_child = std::make_unique<ChildProcess>(binaryPath(QStringLiteral("SorvelDevServer")), arguments);
    m_child->process().setProcessChannelMode(QProcess::MergedChannels);
    m_child->start();
    // The space after the digits matters: output arrives in pieces, and without it a port 41733
    // cut after "41" would be taken as 41.
    static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+) "));
    const bool up = waitUntil(
        [&] {
            readConsole();
            const auto match = listening.match(m_console);
            if (match.hasMatch()) m_port = quint16(match.captured(1).toUInt());
            // An early exit also ends the wait, so the port is checked again below.
            return m_port != 0 || !m_child->isRunning();
        },
        std::chrono::seconds(20));
    if (!up || m_port == 0)
        throw std::runtime_error("SorvelDevServer did not start: " + m_console.toStdString());
}

void DevServerProcess::stop() {
    if (m_child) m_child->stop();
    readConsole();
    m_port = 0;
}

bool DevServerProcess::isRunning() const {
    return m_child && m_child->isRunning();
}

QUrl DevServerProcess::baseURL() const {
    return url(QStringLiteral("/v4/api"));
}

QUrl DevServerProcess::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

QUrl DevServerProcess::whisperManifestURL() const {
    return url(QStringLiteral("/models/v2/whisper-large-v3-turbo/manifest.json"));
}

void DevServerProcess::readConsole() {
    if (m_child) m_console += QString::fromUtf8(m_child->process().readAll());
}

QString DevServerProcess::console() {
    readConsole();
    return m_console;
}

QString DevServerProcess::waitForCode(const QString& email, const QString& purpose,
                                      std::chrono::milliseconds timeout) {
    const QRegularExpression line(
        QStringLiteral("mail to %1: %2 code (\\d{6})")
            .arg(QRegularExpression::escape(email), QRegularExpression::escape(purpose)));
    QString code;
    waitUntil(
        [&] {
            readConsole();
            auto matches = line.globalMatch(m_console);
            // Keeps the last match, so a newer code for the same address and purpose wins.
            while (matches.hasNext())
                code = matches.next().captured(1);
            return !code.isEmpty();
        },
        timeout);
    return code;
}

FailedStart runExpectingFailure(const QStringList& arguments) {
    QProcess process;
    process.start(binaryPath(QStringLiteral("SorvelDevServer")), arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        // Waits for the killed process to end before its QProcess is destroyed.
        process.waitForFinished();
        throw std::runtime_error("SorvelDevServer kept running with " + arguments.join(' ').toStdString());
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace sorvel::test
