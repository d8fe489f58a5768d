#include "ProcessOfItsOwn.h"

#include "ChildProcess.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <chrono>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

const QString aloneVariable = QStringLiteral("SORVEL_TEST_ALONE");

} // namespace

bool inAProcessOfItsOwn() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.value(aloneVariable) == name) return true;
    environment.insert(aloneVariable, name);
    ChildProcess alone(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name}, environment);
    alone.process().setProcessChannelMode(QProcess::MergedChannels);
    alone.start();
    const bool ended =
        alone.process().waitForFinished(int(std::chrono::milliseconds(std::chrono::minutes(10)).count()));
    const QByteArray output = alone.process().readAll();
    EXPECT_TRUE(ended) << name.toStdString() << " alone did not end:\n" << output.constData();
    const bool passed = ended && alone.process().exitStatus() == QProcess::NormalExit &&
                        alone.process().exitCode() == 0 && output.contains("[  PASSED  ] 1 test");
    EXPECT_TRUE(passed) << name.toStdString() << " in a process of its own:\n" << output.constData();
    return false;
}

} // namespace sorvel::test
