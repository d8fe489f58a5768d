// The real SorvelProto executable, started as a user would, in a home of its own.

#include "JournalFiles.h"
#include "support/BuildTree.h"
#include "support/EventLoop.h"
#include "support/InstallCopy.h"
#include "support/PulseAudioFixture.h"
#include "support/TestHome.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using sorvel::test::readLines;
using sorvel::test::withoutTimes;

namespace {

const QString kBanner = QStringLiteral("————— запуск приложения · ");
const QString kAbrupt =
    QStringLiteral("ОТКАЗ · прошлый запуск оборвался (вылет или принудительное завершение)");

class LaunchTest : public sorvel::test::HomeTest {
protected:
    QString journalPath() const { return home.stateHome() + "/SorvelProto/Logs/actions.log"; }
    QString milestonesPath() const { return home.stateHome() + "/SorvelProto/Logs/milestones.jsonl"; }
    QStringList journal() const { return withoutTimes(readLines(journalPath())); }

    std::unique_ptr<QProcess> start(const QString& binary = sorvel::test::binaryPath("SorvelProto")) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("SORVEL_TEST_ALERT_AUTOCLOSE", "1");
        process->setProcessEnvironment(environment);
        process->start(binary, {});
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // Started far enough that the window is up and the journal written: after the newest launch
    // line, the window came forward, the default audio devices were read (once it had) and the
    // session check settled.
    bool waitForWindow(int banners, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return sorvel::test::waitUntil(
            [&] {
                const QStringList lines = journal();
                if (lines.filter(kBanner).size() != banners) return false;
                qsizetype at = lines.size() - 1;
                while (at >= 0 && !lines[at].contains(kBanner))
                    --at;
                const QStringList launch = lines.mid(at);
                const qsizetype forward = launch.indexOf("состояние · окно вышло вперёд");
                // indexOf with a pattern wants the whole line to match.
                const qsizetype devices =
                    forward < 0 ? -1
                                : launch.indexOf(QRegularExpression("состояние · звук: ввод .*"), forward);
                return devices > forward && launch.contains("состояние · сессия: signedOut");
            },
            timeout);
    }

    // A copy of the application in an install tree of its own, with the given Info.json.
    QString installCopy(const std::optional<QByteArray>& info) {
        return sorvel::test::installCopy(home.path() + "/opt/sorvel", info);
    }
};

TEST_F(LaunchTest, KilledRunIsReportedAtTheNextLaunchAndACleanQuitIsNot) {
    auto first = start();
    ASSERT_TRUE(waitForWindow(1)) << journal().join('\n').toStdString();
    EXPECT_EQ(journal().filter("прошлый запуск").size(), 0);
    ::kill(pid_t(first->processId()), SIGKILL);
    first->waitForFinished();

    auto second = start();
    ASSERT_TRUE(waitForWindow(2)) << journal().join('\n').toStdString();
    QStringList lines = journal();
    qsizetype banner = lines.size() - 1;
    while (banner >= 0 && !lines[banner].startsWith("состояние · " + kBanner))
        --banner;
    ASSERT_GE(banner, 0);
    EXPECT_EQ(lines.value(banner + 1), kAbrupt);

    // The session asks the application to end: a clean quit with the exit line.
    ::kill(pid_t(second->processId()), SIGTERM);
    ASSERT_TRUE(second->waitForFinished(10000)) << journal().join('\n').toStdString();
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(journal().last(), "состояние · ————— выход —————");

    auto third = start();
    ASSERT_TRUE(waitForWindow(3));
    lines = journal();
    EXPECT_EQ(lines.filter("прошлый запуск оборвался").size(), 1);
    ::kill(pid_t(third->processId()), SIGTERM);
    third->waitForFinished(10000);

    const QStringList milestones = readLines(milestonesPath());
    EXPECT_EQ(milestones.filter("\"name\":\"app.launched\"").size(), 3);
    EXPECT_EQ(milestones.filter("\"name\":\"app.first_launch\"").size(), 1);
}

TEST_F(LaunchTest, BrokenBuildsAreRefusedWithTheAlertAndExitCodeOne) {
    const struct {
        std::optional<QByteArray> info;
        const char* reason;
        const char* journalLine;
    } cases[] = {
        {R"({"CFBundleIdentifier": "company.dumo.other", "SorvelAPIBaseURL": "https://h.ru/v4/api"})",
         "В приложении неизвестный идентификатор сборки. Установи SORVEL заново.", nullptr},
        {std::nullopt, "В приложении неизвестный идентификатор сборки. Установи SORVEL заново.", nullptr},
        {R"({"CFBundleIdentifier": "company.dumo.sorvel"})",
         "В приложении не указан адрес сервера. Установи SORVEL заново.",
         "ОТКАЗ · запуск: в сборке нет адреса сервера (missing)"},
        {R"({"CFBundleIdentifier": "company.dumo.sorvel", "SorvelAPIBaseURL": "https://h.ru:443/v4/api"})",
         "В приложении не указан адрес сервера. Установи SORVEL заново.",
         "ОТКАЗ · запуск: в сборке нет адреса сервера (invalid)"},
        {R"({"CFBundleIdentifier": "company.dumo.sorvel", "SorvelAPIBaseURL": 7})",
         "В приложении не указан адрес сервера. Установи SORVEL заново.",
         "ОТКАЗ · запуск: в сборке нет адреса сервера (invalid)"},
    };
    for (const auto& c : cases) {
        QFile::remove(journalPath());
        auto process = start(installCopy(c.info));
        ASSERT_TRUE(process->waitForFinished(20000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 1);
        const QString errors = QString::fromUtf8(process->readAllStandardError());
        EXPECT_TRUE(
            errors.contains(QStringLiteral("Эта сборка SORVEL повреждена: ") + QString::fromUtf8(c.reason)))
            << errors.toStdString();
        EXPECT_EQ(journal(), c.journalLine ? QStringList{QString::fromUtf8(c.journalLine)} : QStringList{});
    }

    auto sound = start(installCopy(
        R"({"CFBundleIdentifier": "company.dumo.sorvel.beta", "SorvelAPIBaseURL": "https://sorvel.ru/v4/api"})"));
    ASSERT_TRUE(waitForWindow(1));
    ::kill(pid_t(sound->processId()), SIGTERM);
    sound->waitForFinished(10000);
}

// The process behind a unix socket address ("unix:/path"), as the kernel recorded it at listen().
pid_t listenerOf(const QString& address) {
    const QByteArray path = QFile::encodeName(address.mid(QStringLiteral("unix:").size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    std::memcpy(name.sun_path, path.constData(), std::min<size_t>(path.size(), sizeof name.sun_path - 1));
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool known = ::connect(fd, reinterpret_cast<sockaddr*>(&name), sizeof name) == 0 &&
                       ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    ::close(fd);
    return known ? peer.pid : 0;
}

// A sound server that takes connections and never answers (a stopped daemon) once held the
// start for seconds, reading the default devices on the main thread.
TEST_F(LaunchTest, AStoppedSoundServerHoldsNeitherTheWindowNorTheMainThread) {
    sorvel::test::PulseAudioFixture pulse;
    const pid_t server = listenerOf(pulse.serverAddress());
    ASSERT_GT(server, 0);
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    const struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{server};

    auto process = start();
    // The reads wait out their time-outs; the window does not wait for them.
    ASSERT_TRUE(waitForWindow(1, std::chrono::seconds(30))) << journal().join('\n').toStdString();
    const QStringList lines = journal();
    EXPECT_TRUE(lines.contains("состояние · звук: ввод не найден · вывод не найден"))
        << lines.join('\n').toStdString();
    static const QRegularExpression stall(QStringLiteral("интерфейс не отвечал (\\d+) мс"));
    // The main thread's sampled stack, beside a refused stall, says what held it.
    static const QRegularExpression stack(QStringLiteral("стек: (hang-\\d+\\.txt)"));
    // A longer stall is the fault only when the main thread was in the sound server's reads:
    // building the scene on a loaded machine can take longer too.
    for (const QString& line : lines.filter(QStringLiteral("интерфейс не отвечал"))) {
        if (stall.match(line).captured(1).toInt() < 1500) continue;
        EXPECT_TRUE(stack.match(line).hasMatch()) << line.toStdString();
        const QByteArray held = sorvel::test::readBytes(QFileInfo(journalPath()).absolutePath() + '/' +
                                                        stack.match(line).captured(1));
        EXPECT_FALSE(held.isEmpty() || held.contains("Pulse") || held.contains(" pa_"))
            << lines.join('\n').toStdString() << '\n'
            << held.toStdString();
    }
    ::kill(pid_t(process->processId()), SIGTERM);
    ASSERT_TRUE(process->waitForFinished(20000));
    EXPECT_EQ(process->exitCode(), 0);
}

TEST_F(LaunchTest, DamagedJournalFilesNeitherStopTheStartNorAreTruncated) {
    // A journal that cannot be opened at all, and a milestones file that is not JSON.
    QDir().mkpath(journalPath());
    QDir().mkpath(QFileInfo(milestonesPath()).absolutePath());
    const QByteArray garbage("\xff\xfe{not a milestone", 18);
    {
        QFile file(milestonesPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    auto process = start();
    ASSERT_TRUE(sorvel::test::waitUntil(
        [&] { return readLines(milestonesPath()).filter("app.first_launch").size() == 1; }));
    EXPECT_TRUE(sorvel::test::readBytes(milestonesPath()).startsWith(garbage + "\n"));
    EXPECT_EQ(process->state(), QProcess::Running);
    ::kill(pid_t(process->processId()), SIGTERM);
    ASSERT_TRUE(process->waitForFinished(10000));
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_TRUE(QFileInfo(journalPath()).isDir());
}

} // namespace
