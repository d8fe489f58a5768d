#include "BuildTree.h"

namespace sorvel::test {

QString buildDirectory() {
    return QStringLiteral(SORVEL_TEST_BUILD_DIR);
}
QString binaryPath(const QString& name) {
    return buildDirectory() + QStringLiteral("/bin/") + name;
}
QString applicationTree() {
    return qEnvironmentVariableIsEmpty("SORVEL_TEST_APP_TREE") ? buildDirectory()
                                                                : qEnvironmentVariable("SORVEL_TEST_APP_TREE");
}
QString sourceDirectory() {
    return QStringLiteral(SORVEL_TEST_SOURCE_DIR);
}

} // namespace sorvel::test
