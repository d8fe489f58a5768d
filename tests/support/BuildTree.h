#pragma once

#include <QString>

namespace sorvel::test {

// The build tree the tests belong to (bin/, libexec/sorvel/, share/sorvel/ inside it).
QString buildDirectory();
QString binaryPath(const QString& name);
QString sourceDirectory();

} // namespace sorvel::test
