#include "LoadedLibraries.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace sorvel::test {

QString librariesLoadedBeforeMain(const QString& program) {
    QProcess trace;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    trace.setProcessEnvironment(environment);
    trace.start(program, {});
    trace.waitForFinished(60000);
    return QString::fromLocal8Bit(trace.readAllStandardOutput());
}

} // namespace sorvel::test
