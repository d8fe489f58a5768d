// Two starts of the installed application on one data folder: the second asks the first to come
// forward (handing over the file it was given) and ends, so one process writes the library, the
// people and the settings. On a private session bus, and with no bus at all, through the lock file.

#include "WholeAppFixture.h"
#include "support/DBusBusFixture.h"
#include "support/Tone.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

namespace sorvel::test {
namespace {

class SingleInstanceTest : public WholeAppTest {
protected:
    // A later start of the same copy, to its end: its exit code and what it said.
    std::pair<int, QString> startAgain(const QString& binary, const QStringList& arguments) {
        QProcessEnvironment later = environment();
        later.insert(QStringLiteral("SORVEL_TEST_DRIVER"), home.runtimeDir() + QStringLiteral("/second-driver"));
        QProcess process;
        process.setProcessEnvironment(later);
        process.start(binary, arguments);
        EXPECT_TRUE(process.waitForFinished(30000)) << "the second start ended";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }
    [[nodiscard]] int launches() const {
        return int(journal().filter(QStringLiteral("состояние · ————— запуск приложения · ")).size());
    }
    [[nodiscard]] static QStringList titles(AppDriver& driver) {
        QStringList found;
        for (const QJsonValue& row : driver.property(QStringLiteral("ImportQueue"), QStringLiteral("rows")).toArray())
            found.append(row.toObject()[QStringLiteral("title")].toString());
        return found;
    }
};

TEST_F(SingleInstanceTest, ASecondStartRaisesTheFirstHandsItsFileOverAndEnds) {
    DBusBusFixture buses;
    sessionBus = buses.sessionAddress();
    const QString binary = installCopy();
    const QString file = home.path() + QStringLiteral("/Созвон с подрядчиком.wav");
    Tone{440, 2, 16000, 1, 0.3}.writeWav(file);
    ChildProcess first(binary, {}, environment());
    first.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_EQ(launches(), 1) << journal().join('\n').toStdString();

    const auto [plain, plainSaid] = startAgain(binary, {});
    EXPECT_EQ(plain, 0) << plainSaid.toStdString();
    EXPECT_TRUE(waitUntil([&] { return journal().contains(QStringLiteral("действие · второй запуск: окно вышло вперёд")); }))
        << journal().join('\n').toStdString();

    const auto [withFile, withFileSaid] = startAgain(binary, {file});
    EXPECT_EQ(withFile, 0) << withFileSaid.toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return journal().contains(QStringLiteral("действие · второй запуск: окно вышло вперёд, файлов на импорт - 1"));
    })) << journal().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return titles(driver).contains(QStringLiteral("Созвон с подрядчиком")); }))
        << "the first imports the file";

    EXPECT_EQ(launches(), 1) << "the second starts never ran the application";
    EXPECT_TRUE(first.isRunning());
    EXPECT_TRUE(driver.isShown(QStringLiteral("protoShell")));
    driver.quit();
    ASSERT_TRUE(first.process().waitForFinished(20000));
    EXPECT_EQ(first.process().exitCode(), 0);
}

TEST_F(SingleInstanceTest, WithoutASessionBusTheLockFileKeepsASecondStartOut) {
    const QString binary = installCopy();
    ChildProcess first(binary, {}, environment());
    first.start();
    AppDriver driver(socket);
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("protoShell")); }, std::chrono::seconds(30)));

    const auto [code, said] = startAgain(binary, {});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(said.contains(QStringLiteral("SORVEL уже запущен с папкой данных"))) << said.toStdString();
    EXPECT_EQ(launches(), 1) << journal().join('\n').toStdString();
    EXPECT_TRUE(first.isRunning());
    driver.quit();
    ASSERT_TRUE(first.process().waitForFinished(20000));

    // The lock goes with the process: the next start is a start.
    ChildProcess later(binary, {}, environment());
    later.start();
    AppDriver again(socket);
    EXPECT_TRUE(waitUntil([&] { return again.isShown(QStringLiteral("protoShell")); }, std::chrono::seconds(30)));
    EXPECT_EQ(launches(), 2);
    again.quit();
    EXPECT_TRUE(later.process().waitForFinished(20000));
}

} // namespace
} // namespace sorvel::test
