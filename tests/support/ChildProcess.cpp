#include "ChildProcess.h"

#include <QStandardPaths>
#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>
#include <unistd.h>

namespace sorvel::test {
namespace {

void dieWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died between fork and prctl.
    if (::getppid() == 1) ::_exit(1);
    std::signal(SIGPIPE, SIG_DFL);
}

std::unique_ptr<QProcess> makeProcess(const QString& path, const QStringList& arguments,
                                      const QProcessEnvironment& environment) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(path);
    process->setArguments(arguments);
    process->setProcessEnvironment(environment);
    process->setChildProcessModifier(dieWithParent);
    return process;
}

} // namespace

QString ChildProcess::locate(const QString& program) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        throw std::runtime_error("the program '" + program.toStdString() +
                                 "' is not installed (not found on PATH); the tests need it");
    return path;
}

QByteArray ChildProcess::run(const QString& program, const QStringList& arguments,
                             std::chrono::milliseconds timeout) {
    auto process = makeProcess(locate(program), arguments, QProcessEnvironment::systemEnvironment());
    process->start();
    const QString line = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    if (!process->waitForStarted()) throw std::runtime_error("could not start " + line.toStdString());
    if (!process->waitForFinished(int(timeout.count()))) {
        process->kill();
        process->waitForFinished();
        throw std::runtime_error(line.toStdString() + " did not finish in time");
    }
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        throw std::runtime_error(line.toStdString() + " failed (exit " + std::to_string(process->exitCode()) +
                                 "): " + process->readAllStandardError().trimmed().toStdString());
    return process->readAllStandardOutput();
}

ChildProcess::ChildProcess(const QString& program, QStringList arguments, QProcessEnvironment environment)
    : m_program(program)
    , m_arguments(std::move(arguments))
    , m_process(makeProcess(locate(program), m_arguments, environment)) {}

ChildProcess::~ChildProcess() {
    stop();
}

void ChildProcess::start() {
    m_process->start();
    if (!m_process->waitForStarted())
        throw std::runtime_error("could not start " + describe().toStdString() + ": " +
                                 m_process->errorString().toStdString());
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
    if (m_process->state() == QProcess::NotRunning) return;
    m_process->terminate();
    if (!m_process->waitForFinished(int(grace.count()))) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

bool ChildProcess::isRunning() const {
    return m_process->state() != QProcess::NotRunning;
}

qint64 ChildProcess::pid() const {
    return m_process->processId();
}

QString ChildProcess::describe() const {
    return m_program + QLatin1Char(' ') + m_arguments.join(QLatin1Char(' '));
}

qint32 ChildProcess::endedProcessID() {
    ChildProcess finished(QStringLiteral("true"), {});
    finished.start();
    const qint32 pid = qint32(finished.pid());
    finished.process().waitForFinished();
    return pid;
}

} // namespace sorvel::test
