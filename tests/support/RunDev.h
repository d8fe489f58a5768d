#pragma once

#include "ChildProcess.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <memory>

namespace sorvel::test {

// `make run`'s road from a test or a bench: the clone's scripts/run-dev over a tree built as
// `make run` builds one, at the port the tree's build names, output and errors merged. Not started.
std::unique_ptr<ChildProcess> runDev(const QString& tree, quint16 port,
                                     const QProcessEnvironment& environment);
// The development server's port the tree's Info.json names (0 when it names none).
quint16 builtDevPort(const QString& tree);
// The processes below pid, by the name of their executable (any name when it is empty).
QList<qint64> descendantsNamed(qint64 root, const QString& name);

} // namespace sorvel::test
