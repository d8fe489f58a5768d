// The launch as a fresh profile sees it: the typed logo with its sound over the first screen, on
// a private X server and a private sound server, driven through the test driver.

#include "../SorvelProto/JournalFiles.h"
#include "../SorvelProtoLaunch/DBusMock.h"
#include "WholeAppFixture.h"
#include "support/BuildTree.h"
#include "support/DBusBusFixture.h"
#include "support/PulseAudioFixture.h"

#include <QDirIterator>
#include <QSize>
#include <dlfcn.h>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

class LaunchWindowTest : public WholeAppTest {
protected:
    // A fresh profile: nothing has turned the splash off.
    LaunchWindowTest() { QFile::remove(home.configHome() + QStringLiteral("/company.dumo.sorvel.json")); }

    [[nodiscard]] int ownStreams() const {
        return int(pulse.pactl({"list", "sink-inputs"}).count("media.name = \"QtmPulseStream"));
    }

    PulseAudioFixture pulse;
};

TEST_F(LaunchWindowTest, AFreshProfilePlaysTheIntroWithItsSoundAndEscapeSkipsIt) {
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.isShown(QStringLiteral("launchIntro")));
    EXPECT_EQ(driver.property(QStringLiteral("LaunchIntro"), QStringLiteral("isRunning")), true);
    // The sound starts with the logo's first frame, into the private server's null sink.
    EXPECT_TRUE(waitUntil(
        [&] { return journal().contains(QStringLiteral("состояние · заставка: машинка пошла")); }, 10s))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return ownStreams() > 0; }, 5s));

    driver.key(QStringLiteral("Escape"));
    EXPECT_TRUE(
        driver.waitForProperty(QStringLiteral("LaunchIntro"), QStringLiteral("isRunning"), false, 5s));
    EXPECT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("launchIntro")); }, 5s));
    EXPECT_TRUE(driver.isShown(QStringLiteral("consentLayer"))) << "the first screen lay under it";
    EXPECT_TRUE(waitUntil([&] { return ownStreams() == 0; }, 5s)) << "the skipped sound fades out";

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    EXPECT_EQ(app.process().exitCode(), 0);
}

TEST_F(LaunchWindowTest, WhileTheStoredSessionIsCheckedTheSplashSaysSoAndTheHeldWorkWaitsForIt) {
    {
        ChildProcess app(installCopy(), {}, environment());
        app.start();
        AppDriver driver(socket);
        ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
            << journal().join('\n').toStdString();
        driver.quit();
        ASSERT_TRUE(app.process().waitForFinished(20000));
    }
    // The next start checks the stored session, slowly.
    identity.setRefreshDelay(std::chrono::milliseconds(4000));
    const int before = int(journal().size());
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.isShown(QStringLiteral("launchIntro")));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("launchIntro.status")); }, 5s))
        << "the typing is over and the check still runs";
    EXPECT_EQ(driver.property(QStringLiteral("AuthState"), QStringLiteral("phaseText")), "checking");
    EXPECT_EQ(driver.property(QStringLiteral("LaunchIntro"), QStringLiteral("isRunning")), true);
    ASSERT_TRUE(
        driver.waitForProperty(QStringLiteral("LaunchIntro"), QStringLiteral("isRunning"), false, 15s));
    EXPECT_EQ(driver.property(QStringLiteral("AuthState"), QStringLiteral("phaseText")), "working")
        << "the splash left once the check had decided";
    // The held-back start-up work (the model warm-up among it) ran after the splash had begun.
    const QStringList lines = journal().mid(before);
    const int sound = int(lines.indexOf(QStringLiteral("состояние · заставка: машинка пошла")));
    ASSERT_GE(sound, 0) << lines.join('\n').toStdString();
    int warmup = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(QStringLiteral(" · модели: "))) {
            warmup = i;
            break;
        }
    EXPECT_GT(warmup, sound) << lines.join('\n').toStdString();
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// The lock against the real PAM library: pam_wrapper points it at a service folder of the test's
// own, whose "other" checks a pam_matrix password file; the screen lock comes from a ScreenSaver
// double on the application's private session bus.
class LockWindowTest : public WholeAppTest {
protected:
    LockWindowTest() {
        const QString services = home.path() + QStringLiteral("/pam.d");
        QDir().mkpath(services);
        const QString matrix = QStringLiteral("/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so");
        const QString passdb = home.path() + QStringLiteral("/passdb");
        writeText(passdb, user() + QStringLiteral(":") + password + QStringLiteral(":other\n"));
        writeText(services + QStringLiteral("/other"),
                  QStringLiteral("auth required %1 passdb=%2\naccount required %1 passdb=%2\n")
                      .arg(matrix, passdb));
        m_services = services;
        writeText(home.configHome() + QStringLiteral("/company.dumo.sorvel.json"),
                  QStringLiteral("{\"sorvel.proto.launchIntro\": false, \"sorvel.proto.lock\": true}\n"));
        sessionBus = buses.sessionAddress();
    }

    static void writeText(const QString& path, const QString& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    static QString user() {
        return QString::fromLocal8Bit(ChildProcess::run(QStringLiteral("id"), {QStringLiteral("-un")}))
            .trimmed();
    }
    // The AddressSanitizer's runtime, when this build has one: it must be the first library a
    // sanitized program loads, so it goes before pam_wrapper.
    static QString sanitizerRuntime() {
        Dl_info info{};
        void* const init = ::dlsym(RTLD_DEFAULT, "__asan_init");
        if (!init || !::dladdr(init, &info) || !info.dli_fname) return {};
        return QString::fromLocal8Bit(info.dli_fname);
    }
    QProcessEnvironment lockEnvironment() const {
        QProcessEnvironment env = environment();
        const QString runtime = sanitizerRuntime();
        env.insert(QStringLiteral("LD_PRELOAD"),
                   (runtime.isEmpty() ? QString() : runtime + u' ') + QStringLiteral("libpam_wrapper.so"));
        env.insert(QStringLiteral("PAM_WRAPPER"), QStringLiteral("1"));
        env.insert(QStringLiteral("PAM_WRAPPER_SERVICE_DIR"), m_services);
        return env;
    }
    bool lockLine(const QString& text) {
        return waitUntil([&] { return journal().contains(QStringLiteral("состояние · замок: ") + text); },
                         10s);
    }
    void typePassword(AppDriver& driver, const QString& typed) {
        ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("passwordDialog.field")); }, 10s));
        driver.click(QStringLiteral("passwordDialog.field"));
        driver.type(typed);
        driver.key(QStringLiteral("Return"));
    }

    const QString password = QStringLiteral("s3cret-matrix-42");
    const QString wrong = QStringLiteral("wrong-guess-77");
    PulseAudioFixture pulse;
    DBusBusFixture buses;
    QString m_services;
};

TEST_F(LockWindowTest, OnAtLaunchOnlyTheLockShowsAndTheComputersPasswordOpensIt) {
    ChildProcess app(installCopy(), {}, lockEnvironment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.isShown(QStringLiteral("lockScreen")));
    EXPECT_FALSE(driver.isShown(QStringLiteral("consentLayer")));
    EXPECT_EQ(driver.property(QStringLiteral("AppLock"), QStringLiteral("available")), true);
    // The dialog comes up once by itself; a cancel leaves the failure line blank.
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("passwordDialog")); }, 10s));
    EXPECT_EQ(driver.property(QStringLiteral("passwordDialog.reason"), QStringLiteral("text")),
              "Чтобы открыть SORVEL.");
    driver.click(QStringLiteral("passwordDialog.cancel"));
    EXPECT_TRUE(lockLine(QStringLiteral("не открыт - отказ"))) << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("lockScreen.failure"), QStringLiteral("text")), " ");
    EXPECT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("passwordDialog")); }, 10s))
        << "asked once";

    driver.click(QStringLiteral("lockScreen.open"));
    ASSERT_NO_FATAL_FAILURE(typePassword(driver, wrong));
    EXPECT_TRUE(lockLine(QStringLiteral("не открыт - Пароль не подошёл. Попробуй ещё раз.")))
        << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("lockScreen.failure"), QStringLiteral("text")),
              "Пароль не подошёл. Попробуй ещё раз.");

    driver.click(QStringLiteral("lockScreen.open"));
    ASSERT_NO_FATAL_FAILURE(typePassword(driver, password));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("AppLock"), QStringLiteral("locked"), false, 10s))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(lockLine(QStringLiteral("открыт")));
    EXPECT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("consentLayer")); }, 10s))
        << "what it hid";

    // Open and working, the screen locks: the window locks with it.
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("protoRoot")); }, 10s));
    // The introduction's record plays.
    driver.click(QStringLiteral("nav.recordings"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("lane.row.0")); }, 10s));
    driver.click(QStringLiteral("lane.row.0"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("playbackBar.toggle")); }, 10s));
    driver.click(QStringLiteral("playbackBar.toggle"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("Playback"), QStringLiteral("playing"), true, 10s));
    const auto saver = DBusMock::object(
        buses.sessionAddress(), false, QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"));
    ASSERT_TRUE(saver->served());
    saver->emitSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                      QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"),
                      QStringLiteral("b"), {true});
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppLock"), QStringLiteral("locked"), true, 10s));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("Playback"), QStringLiteral("playing"), false, 5s))
        << "locking paused the record";
    EXPECT_TRUE(lockLine(QStringLiteral("заперт (Компьютер заблокирован)")))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("lockScreen")); }, 10s));
    EXPECT_FALSE(driver.isShown(QStringLiteral("protoRoot")));

    // The lock screen as drawn, kept in the build tree for whoever looks.
    const QString shots = buildDirectory() + QStringLiteral("/test-output");
    QDir().mkpath(shots);
    spin(500ms);
    driver.grab(shots + QStringLiteral("/lock-password.png"));
    driver.click(QStringLiteral("passwordDialog.cancel"));
    spin(500ms);
    driver.grab(shots + QStringLiteral("/lock-screen.png"));

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    // Neither password, right or wrong, reached any file of the profile.
    for (QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         files.hasNext();) {
        const QString path = files.next();
        if (path.endsWith(QStringLiteral("/passdb"))) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains(password.toUtf8())) << path.toStdString();
        EXPECT_FALSE(bytes.contains(wrong.toUtf8())) << path.toStdString();
    }
}

// The tour through the real window, driven by its keys.
TEST_F(WholeAppTest, TheTourWalksTheWindowAndPutsItBackAsItWas) {
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("protoRoot")); }, 10s))
        << driver.isShown(QStringLiteral("lockScreen")) << driver.isShown(QStringLiteral("permissionsScreen"))
        << driver.isShown(QStringLiteral("protoShell")) << driver.isShown(QStringLiteral("signIn.email"))
        << driver.isShown(QStringLiteral("launchIntro")) << journal().join('\n').toStdString();
    driver.set(QStringLiteral("AppState"), QStringLiteral("query"), QStringLiteral("abc"));
    const QJsonValue filter = driver.property(QStringLiteral("AppState"), QStringLiteral("filter"));
    const QJsonValue selected = driver.property(QStringLiteral("AppState"), QStringLiteral("selected"));
    const QJsonValue tab = driver.property(QStringLiteral("AppState"), QStringLiteral("tab"));

    // As the menu command and the about page do.
    driver.invoke(QStringLiteral("Tour"), QStringLiteral("start"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("Tour"), QStringLiteral("active"), true, 5s));
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("query")), "")
        << "no search during the tour";
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("tourOverlay.card")); }, 5s));
    EXPECT_EQ(driver.property(QStringLiteral("tourOverlay.title"), QStringLiteral("text")), "Запись");
    EXPECT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("tourOverlay.ring")); }, 5s))
        << "the record action reported its frame";

    driver.key(QStringLiteral("Left"));
    EXPECT_EQ(driver.property(QStringLiteral("Tour"), QStringLiteral("index")), 0);
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("route")), "add") << "consumed";
    driver.key(QStringLiteral("Shift+Return"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("Tour"), QStringLiteral("index"), 1, 5s));
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("route")), "library");
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("filter")), "recordings");
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("tab")), "transcript");
    EXPECT_EQ(driver.property(QStringLiteral("tourOverlay.counter"), QStringLiteral("text")), "2 из 3");

    driver.key(QStringLiteral("Escape"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("Tour"), QStringLiteral("active"), false, 5s));
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("query")), "abc");
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("filter")), filter);
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("selected")), selected);
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("tab")), tab);
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("route")), "add");
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    EXPECT_TRUE(readBytes(home.configHome() + QStringLiteral("/company.dumo.sorvel.json"))
                    .contains("\"sorvel.proto.tourDone\": true"));
}

} // namespace
} // namespace sorvel::test
