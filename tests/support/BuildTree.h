#pragma once

#include <QString>

namespace sorvel::test {

// The build tree the tests belong to (bin/, libexec/sorvel/, share/sorvel/ inside it).
QString buildDirectory();
QString binaryPath(const QString& name);
QString sourceDirectory();
// The tree whose application an install copy lays out: this build tree, unless
// SORVEL_TEST_APP_TREE names another build of it (a benchmark's "before", run beside the "after").
QString applicationTree();

} // namespace sorvel::test
