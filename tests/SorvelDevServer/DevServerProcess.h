#pragma once

#include "support/ChildProcess.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

namespace sorvel::test {

// The real SorvelDevServer of this build tree, started on a free port with a data folder of the
// test's own; its console is read as it runs, for the port and for the codes it "mails".
class DevServerProcess {
public:
    explicit DevServerProcess(QString dataDirectory, QStringList extraArguments = {});

    // Starts it and waits for its "listening" line; throws with its output when it ends instead.
    void start();
    void stop();
    [[nodiscard]] bool isRunning() const;

    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QUrl baseURL() const;
    [[nodiscard]] QUrl url(const QString& path) const;
    [[nodiscard]] QUrl whisperManifestURL() const;

    // The code last mailed to the address for that purpose ("sign-up", "sign-in",
    // "deletion-cancel"), waiting for it while the caller's events run; empty when none came.
    QString waitForCode(const QString& email, const QString& purpose,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Everything it printed so far.
    [[nodiscard]] QString console();

private:
    void readConsole();

    QString m_data;
    QStringList m_extra;
    std::unique_ptr<ChildProcess> m_child;
    QString m_console;
    quint16 m_port = 0;
};

// The binary's outcome when it cannot start: exit code and what it printed on its error output.
struct FailedStart {
    int exitCode = 0;
    QString errorOutput;
};
FailedStart runExpectingFailure(const QStringList& arguments);

} // namespace sorvel::test
