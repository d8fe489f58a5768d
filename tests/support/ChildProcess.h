#pragma once

#include <QProcess>
#include <QStringList>
#include <chrono>
#include <memory>

namespace sorvel::test {

// A program the tests start: found on PATH (a clear failure when it is not installed), killed
// with the test process even when that one crashes (PR_SET_PDEATHSIG), and ended on destruction.
// Start it from the thread that outlives it: the kernel ties the death signal to that thread.
class ChildProcess {
public:
    ChildProcess(const QString& program, QStringList arguments,
                 QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The absolute path of an installed program; throws std::runtime_error naming it when missing.
    static QString locate(const QString& program);
    // Runs a program to its end; throws with its error output when it fails or outlasts the time-out.
    static QByteArray run(const QString& program, const QStringList& arguments,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The id of a process that has just ended: nothing runs under it (until the kernel hands it out again).
    static qint32 endedProcessID();

    void start();
    // SIGTERM, then SIGKILL when it has not ended within the grace time.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(3));
    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] qint64 pid() const;
    [[nodiscard]] QProcess& process() { return *m_process; }
    [[nodiscard]] QString describe() const;

private:
    QString m_program;
    QStringList m_arguments;
    std::unique_ptr<QProcess> m_process;
};

} // namespace sorvel::test
