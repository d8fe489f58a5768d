#include "OwnProcess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {
const char* const variable = "SORVEL_TEST_OWN_PROCESS";
}

QProcessEnvironment oneCaseEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* sharding : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        environment.remove(QLatin1String(sharding));
    return environment;
}

bool inAProcessOfItsOwn() {
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    const ::testing::TestInfo* info = unit->current_test_info();
    const QString name = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') +
                         QString::fromUtf8(info->name());
    if (unit->test_to_run_count() == 1 || qEnvironmentVariable(variable) == name) return true;
    QProcessEnvironment environment = oneCaseEnvironment();
    environment.insert(QLatin1String(variable), name);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + name});
    // The events go on meanwhile: a blocked main thread would read as a stall to a watch started
    // by an earlier case.
    constexpr std::chrono::minutes longest(20);
    bool ended = false;
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(longest, &loop, &QEventLoop::quit);
        if (child.state() != QProcess::NotRunning) loop.exec();
        ended = child.state() == QProcess::NotRunning;
    } else {
        ended = child.waitForFinished(int(std::chrono::milliseconds(longest).count()));
    }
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

bool aloneInItsProcess() {
    return qEnvironmentVariableIsSet(variable) || ::testing::UnitTest::GetInstance()->test_to_run_count() == 1;
}

} // namespace sorvel::test
