#include "OwnProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <gtest/gtest.h>

namespace sorvel::test {

bool inAProcessOfItsOwn() {
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    const ::testing::TestInfo* info = unit->current_test_info();
    const QString name = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') +
                         QString::fromUtf8(info->name());
    if (unit->test_to_run_count() == 1 || qEnvironmentVariable("SORVEL_TEST_OWN_PROCESS") == name)
        return true;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SORVEL_TEST_OWN_PROCESS"), name);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + name});
    const bool ended = child.waitForFinished(int(std::chrono::milliseconds(std::chrono::minutes(20)).count()));
    if (!ended) child.kill();
    child.waitForFinished();
    const QByteArray output = child.readAll();
    EXPECT_TRUE(ended) << name.toStdString() << " did not end in its own process:\n" << output.constData();
    if (output.contains("[  SKIPPED ] 1 test")) {
        [&] { GTEST_SKIP() << output.constData(); }();
        return false;
    }
    EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                output.contains("[  PASSED  ] 1 test"))
        << name.toStdString() << " in a process of its own:\n" << output.constData();
    return false;
}

} // namespace sorvel::test
