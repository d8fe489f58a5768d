#include "FreshProcess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <gtest/gtest.h>

namespace sorvel::test {

namespace {
const QString variable = QStringLiteral("SORVEL_TEST_FRESH_PROCESS");
}

bool ranInFreshProcess() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.value(variable) == name) return false;

    environment.insert(variable, name);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                {QStringLiteral("--gtest_filter=") + name, QStringLiteral("--gtest_also_run_disabled_tests")});
    // The events go on meanwhile: a blocked main thread would read as a stall to a watch started
    // by an earlier case.
    bool ended = false;
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::chrono::minutes(5), &loop, &QEventLoop::quit);
        if (child.state() != QProcess::NotRunning) loop.exec();
        ended = child.state() == QProcess::NotRunning;
    } else {
        ended = child.waitForFinished(5 * 60 * 1000);
    }
    const QByteArray output = child.readAll();
    EXPECT_TRUE(ended) << "the case alone did not end:\n" << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << "the case alone did not run:\n" << output.toStdString();
    if (!ended) child.kill();
    return true;
}

bool inFreshProcess() {
    return qEnvironmentVariableIsSet("SORVEL_TEST_FRESH_PROCESS");
}

} // namespace sorvel::test
