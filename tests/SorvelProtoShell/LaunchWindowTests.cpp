// The launch as a fresh profile sees it: the typed logo with its sound over the first screen, on
// a private X server and a private sound server, driven through the test driver.

#include "../SorvelProto/JournalFiles.h"
#include "../SorvelProtoLaunch/DBusMock.h"
#include "WholeAppFixture.h"
#include "XKeyboard.h"
#include "support/BuildTree.h"
#include "support/DBusBusFixture.h"
#include "support/PulseAudioFixture.h"
#include "support/Tone.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSize>
#include <QUrl>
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

    // Past the lock that is on at the start, signed in, with the introduction's record in view;
    // then the lock closed again by its own command, asking for the password.
    void workThenLock(AppDriver& driver) {
        ASSERT_NO_FATAL_FAILURE(typePassword(driver, password));
        ASSERT_TRUE(driver.waitForProperty(QStringLiteral("AppLock"), QStringLiteral("locked"), false, 10s));
        ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
            << journal().join('\n').toStdString();
        ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("protoRoot")); }, 10s));
        driver.click(QStringLiteral("nav.recordings"));
        ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("lane.row.0")); }, 10s));
        driver.click(QStringLiteral("lane.row.0"));
        ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("playbackBar.toggle")); }, 10s));
        driver.invoke(QStringLiteral("AppLock"), QStringLiteral("lockNow"), {QStringLiteral("по команде")});
        ASSERT_TRUE(lockLine(QStringLiteral("заперт (по команде)"))) << journal().join('\n').toStdString();
        ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("passwordDialog.field")); }, 10s));
    }
    [[nodiscard]] static QStringList importTitles(AppDriver& driver) {
        QStringList found;
        for (const QJsonValue& row : driver.property(QStringLiteral("ImportQueue"), QStringLiteral("rows")).toArray())
            found.append(row.toObject()[QStringLiteral("title")].toString());
        return found;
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

// What the application's commands would change, each by its state object and property.
std::string commandState(AppDriver& driver) {
    static const std::pair<const char*, const char*> watched[] = {
        {"AppState", "route"},          {"AppState", "filter"},         {"AppState", "selected"},
        {"AppState", "currentID"},      {"AppState", "tab"},            {"AppState", "laneHidden"},
        {"AppState", "searchFocused"},  {"AppState", "renamingID"},     {"AppState", "deletingID"},
        {"AppState", "hotkeysOpen"},    {"AppState", "appPickerOpen"},  {"AppState", "startingRecording"},
        {"AppState", "undoNotice"},     {"AppState", "undoCount"},      {"AppState", "position"},
        {"AppState", "addInputFocusRequested"}, {"SearchState", "open"}, {"RecordingState", "isRecording"},
        {"Playback", "playing"},        {"NotesState", "total"},        {"NotesState", "findOpen"},
        {"TranscriptEdit", "findOpen"}, {"AppLock", "locked"},
    };
    QJsonObject state;
    for (const auto& [object, property] : watched)
        state.insert(QLatin1String(object) + u'.' + QLatin1String(property),
                     driver.property(QLatin1String(object), QLatin1String(property)));
    return QJsonDocument(state).toJson().toStdString();
}

std::string shownWindows(AppDriver& driver) {
    return QJsonDocument(driver.windows()).toJson().toStdString();
}

// Fault mended: the menu bar was disabled behind the lock, but the application's shortcuts were
// not: Ctrl+, changed the screen, Ctrl+R started a recording, Ctrl+Shift+V took the clipboard in,
// Ctrl+O opened a file dialog over the lock whose modality then kept the password from the field.
// Every key of the shortcut store (and Ctrl+Q) is pressed behind the closed lock, with the password
// dialog open and without it: nothing acts, and the password still goes in.
TEST_F(LockWindowTest, BehindTheClosedLockNoShortcutActsAndThePasswordStillGoesIn) {
    ChildProcess app(installCopy(), {}, lockEnvironment());
    app.start();
    AppDriver driver(socket);
    QStringList keys;
    for (const QJsonValue& group : driver.property(QStringLiteral("Hotkeys"), QStringLiteral("groups")).toArray())
        for (const QJsonValue& action : group.toObject()[QStringLiteral("actions")].toArray())
            if (const QString keyed = driver.invoke(QStringLiteral("Hotkeys"), QStringLiteral("sequence"), {action}).toString();
                !keyed.isEmpty())
                keys.append(keyed);
    ASSERT_EQ(keys.size(), 21) << keys.join(' ').toStdString();
    keys.append(QStringLiteral("Ctrl+Q"));
    ASSERT_NO_FATAL_FAILURE(workThenLock(driver));
    driver.setClipboard(QStringLiteral("Пароль от почты: hunter2"));

    const std::string before = commandState(driver);
    const std::string windows = shownWindows(driver);
    const int lines = int(journal().size());
    for (const bool asking : {true, false}) {
        SCOPED_TRACE(asking ? "the password dialog open" : "the lock screen alone");
        if (!asking) {
            // Still asking: no key among them answered it.
            ASSERT_TRUE(driver.isShown(QStringLiteral("passwordDialog")));
            driver.click(QStringLiteral("passwordDialog.cancel"));
            ASSERT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("passwordDialog")); }, 10s));
        }
        for (const QString& key : keys)
            driver.key(key);
        EXPECT_EQ(commandState(driver), before);
        EXPECT_EQ(shownWindows(driver), windows) << "no dialog came up";
        EXPECT_TRUE(driver.isShown(QStringLiteral("lockScreen")));
        EXPECT_FALSE(driver.isShown(QStringLiteral("protoRoot")));
    }
    // Nothing journalled a screen, a notice or an action since the lock closed.
    for (const QString& line : journal().mid(lines))
        EXPECT_TRUE(line.startsWith(QStringLiteral("состояние · "))) << line.toStdString();

    // In the field itself, a chord that holds Return and a plain Return on the empty field answer
    // nothing: the dialog stays, and no check of an empty password runs.
    driver.click(QStringLiteral("lockScreen.open"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("passwordDialog.field")); }, 10s));
    driver.click(QStringLiteral("passwordDialog.field"));
    for (const QString& key : {QStringLiteral("Ctrl+Return"), QStringLiteral("Ctrl+Enter"), QStringLiteral("Shift+Return"),
                               QStringLiteral("Alt+Return"), QStringLiteral("Return"), QStringLiteral("Enter")})
        driver.key(key);
    EXPECT_TRUE(driver.isShown(QStringLiteral("passwordDialog")));
    driver.type(password);
    driver.key(QStringLiteral("Ctrl+Return"));
    EXPECT_TRUE(driver.isShown(QStringLiteral("passwordDialog"))) << "a chord is no answer";
    driver.key(QStringLiteral("Return"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppLock"), QStringLiteral("locked"), false, 10s))
        << "the field took the password";
    // Checks run one at a time, so a failed check of anything sent before is journalled by now.
    for (const QString& line : journal().mid(lines))
        EXPECT_FALSE(line.contains(QStringLiteral("Пароль не подошёл"))) << line.toStdString();
    EXPECT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("protoRoot")); }, 10s));
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("route")), "library");
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: a wrong password while turning the lock on closed the dialog and left the switch
// off with nothing said; only the journal had the reason. The dialog stays open and says why, the
// next password goes into the same dialog, and only the right one (or «Отмена») closes it.
TEST_F(LockWindowTest, AWrongPasswordWhileTurningTheLockOnIsSaidInTheDialogThatStaysOpen) {
    writeText(home.configHome() + QStringLiteral("/company.dumo.sorvel.json"),
              QStringLiteral("{\"sorvel.proto.launchIntro\": false}\n"));
    ChildProcess app(installCopy(), {}, lockEnvironment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("protoRoot")); }, 10s));
    driver.click(QStringLiteral("nav.settings"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("settingsSection.appearance")); }, 10s));
    driver.click(QStringLiteral("settingsSection.appearance"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("lock.switch")); }, 10s));
    const QString failure = QStringLiteral("passwordDialog.failure");
    const QString said = QStringLiteral("Пароль не подошёл. Попробуй ещё раз.");

    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "«Открыть» pressed" : "Return pressed");
        driver.click(QStringLiteral("lock.switch"));
        ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("passwordDialog.field")); }, 10s));
        EXPECT_EQ(driver.property(QStringLiteral("passwordDialog.reason"), QStringLiteral("text")),
                  "Чтобы включить замок на SORVEL.");
        EXPECT_FALSE(driver.isShown(failure)) << "nothing failed yet";
        driver.click(QStringLiteral("passwordDialog.field"));
        driver.type(wrong);
        if (byButton)
            driver.click(QStringLiteral("passwordDialog.submit"));
        else
            driver.key(QStringLiteral("Return"));
        EXPECT_TRUE(lockLine(QStringLiteral("включить не вышло - ") + said))
            << journal().join('\n').toStdString();
        EXPECT_TRUE(waitUntil([&] { return driver.isShown(failure); }, 10s)) << "the reason is said";
        EXPECT_EQ(driver.property(failure, QStringLiteral("text")), said);
        EXPECT_TRUE(driver.isShown(QStringLiteral("passwordDialog.field"))) << "the dialog stays open";
        EXPECT_EQ(driver.property(QStringLiteral("passwordDialog.field"), QStringLiteral("text")), "");
        EXPECT_EQ(driver.property(QStringLiteral("AppLock"), QStringLiteral("enabled")), false);
        if (byButton) break;
        // «Отмена» closes it with the lock still off, and the next asking starts without a reason.
        driver.click(QStringLiteral("passwordDialog.cancel"));
        EXPECT_TRUE(lockLine(QStringLiteral("включить не вышло - отказ")));
        ASSERT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("passwordDialog")); }, 10s));
        EXPECT_EQ(driver.property(QStringLiteral("lock.switch"), QStringLiteral("checked")), false);
        ASSERT_TRUE(waitUntil(
            [&] { return driver.property(QStringLiteral("lock.switch"), QStringLiteral("enabled")) == true; },
            10s));
    }

    // The right password in the same dialog turns the lock on.
    driver.type(password);
    driver.key(QStringLiteral("Return"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppLock"), QStringLiteral("enabled"), true, 10s))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · замок: включён (паролем компьютера)")));
    EXPECT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("passwordDialog")); }, 10s));
    EXPECT_EQ(driver.property(QStringLiteral("lock.switch"), QStringLiteral("checked")), true);
    EXPECT_EQ(driver.property(QStringLiteral("AppLock"), QStringLiteral("locked")), false);
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: a second start with a file, or the desktop's Open over the session bus, imported
// and transcribed it behind the closed lock. The files wait, said on the lock screen, and join the
// import queue once the lock opens.
TEST_F(LockWindowTest, FilesHandedOverBehindTheLockWaitForItToOpen) {
    const QString binary = installCopy();
    const QString first = home.path() + QStringLiteral("/Созвон с подрядчиком.wav");
    const QString second = home.path() + QStringLiteral("/Планёрка.wav");
    Tone{440, 2, 16000, 1, 0.3}.writeWav(first);
    Tone{660, 2, 16000, 1, 0.3}.writeWav(second);
    ChildProcess app(binary, {}, lockEnvironment());
    app.start();
    AppDriver driver(socket);
    ASSERT_NO_FATAL_FAILURE(workThenLock(driver));

    // A second start of the application with a file.
    QProcessEnvironment later = lockEnvironment();
    later.insert(QStringLiteral("SORVEL_TEST_DRIVER"), home.runtimeDir() + QStringLiteral("/second-driver"));
    QProcess again;
    again.setProcessEnvironment(later);
    again.start(binary, {first});
    ASSERT_TRUE(again.waitForFinished(30000));
    EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
    // The desktop's Open, as a file manager sends it.
    QDBusConnection bus = QDBusConnection::connectToBus(buses.sessionAddress(), QStringLiteral("file-manager"));
    ASSERT_TRUE(bus.isConnected());
    QDBusMessage open = QDBusMessage::createMethodCall(QStringLiteral("company.dumo.sorvel"), QStringLiteral("/company/dumo/sorvel"),
                                                       QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
    open << QStringList{QUrl::fromLocalFile(second).toString()} << QVariantMap();
    EXPECT_EQ(bus.call(open).type(), QDBusMessage::ReplyMessage);
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));

    EXPECT_TRUE(lockLine(QStringLiteral("файлов на импорт ждут открытия - 2"))) << journal().join('\n').toStdString();
    EXPECT_EQ(importTitles(driver).join(',').toStdString(), "") << "nothing imported behind the lock";
    EXPECT_TRUE(driver.isShown(QStringLiteral("lockScreen.waiting")));
    EXPECT_EQ(driver.property(QStringLiteral("lockScreen.waiting"), QStringLiteral("text")),
              "Присланные файлы (2) встанут в очередь, когда SORVEL откроют.");

    ASSERT_NO_FATAL_FAILURE(typePassword(driver, password));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("AppLock"), QStringLiteral("locked"), false, 10s));
    EXPECT_TRUE(waitUntil([&] {
        const QStringList titles = importTitles(driver);
        return titles.contains(QStringLiteral("Созвон с подрядчиком")) && titles.contains(QStringLiteral("Планёрка"));
    })) << importTitles(driver).join(',').toStdString();
    EXPECT_TRUE(lockLine(QStringLiteral("файлы на импорт пошли в очередь - 2")));
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: 20 Open calls of 5,000 files each froze the window for seconds a call, kept every
// name and sent all of them to the import queue at the unlock. At most a hundred wait; the rest
// are refused, each call in one journal line, and the lock screen says how many.
TEST_F(LockWindowTest, AFloodOfFilesHandedOverBehindTheLockIsCappedAndSaid) {
    const QString binary = installCopy();
    const QString real = home.path() + QStringLiteral("/Созвон с подрядчиком.wav");
    Tone{440, 2, 16000, 1, 0.3}.writeWav(real);
    ChildProcess app(binary, {}, lockEnvironment());
    app.start();
    AppDriver driver(socket);
    ASSERT_NO_FATAL_FAILURE(workThenLock(driver));

    QDBusConnection bus = QDBusConnection::connectToBus(buses.sessionAddress(), QStringLiteral("flood"));
    ASSERT_TRUE(bus.isConnected());
    constexpr int calls = 3, perCall = 2000;
    const QString padding(120, u'ф');
    for (int call = 0; call < calls; ++call) {
        QStringList uris;
        // The real file comes first, and again in every call: it waits once.
        uris.append(QUrl::fromLocalFile(real).toString());
        for (int i = 1; i < perCall; ++i)
            uris.append(QUrl::fromLocalFile(home.path() + QStringLiteral("/нет/%1-%2-").arg(call).arg(i) +
                                            padding + QStringLiteral(".wav"))
                            .toString());
        QDBusMessage open = QDBusMessage::createMethodCall(
            QStringLiteral("company.dumo.sorvel"), QStringLiteral("/company/dumo/sorvel"),
            QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
        open << uris << QVariantMap();
        ASSERT_EQ(bus.call(open).type(), QDBusMessage::ReplyMessage) << call;
        // The window answers between the calls.
        EXPECT_EQ(driver.property(QStringLiteral("AppLock"), QStringLiteral("locked")), true);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("flood"));
    EXPECT_TRUE(lockLine(
        QStringLiteral("файлов на импорт ждут открытия - 100, не принято - 1999 (ждут не больше 100)")))
        << journal().join('\n').toStdString();
    EXPECT_EQ(journal()
                  .filter(QStringLiteral("замок: файлов на импорт ждут открытия - 100, не принято - 1999"))
                  .size(),
              calls - 1);
    EXPECT_EQ(journal()
                  .filter(QStringLiteral("замок: файлов на импорт ждут открытия - 100, не принято - 1900"))
                  .size(),
              1);
    EXPECT_EQ(
        driver.property(QStringLiteral("lockScreen.waiting"), QStringLiteral("text")),
        "Присланные файлы (100) встанут в очередь, когда SORVEL откроют. Ещё 5898 не приняты: за замком ждут "
        "не больше 100 файлов.");
    EXPECT_EQ(importTitles(driver).join(',').toStdString(), "");

    ASSERT_NO_FATAL_FAILURE(typePassword(driver, password));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("AppLock"), QStringLiteral("locked"), false, 10s));
    EXPECT_TRUE(lockLine(QStringLiteral("файлы на импорт пошли в очередь - 100")))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return importTitles(driver).contains(QStringLiteral("Созвон с подрядчиком"));
    })) << importTitles(driver).join(',').toStdString();
    EXPECT_EQ(importTitles(driver).size(), 1) << "the missing files are no records";
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: the dictation chord held as real key presses (which reach the system-wide key
// listener, where the driver's keys do not) started a dictation behind the closed lock. Now it
// starts nothing, said once, and dictates again once the lock is open.
TEST_F(LockWindowTest, TheDictationChordBehindTheClosedLockStartsNothingUntilItOpens) {
    ChildProcess app(installCopy(), {}, lockEnvironment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.isShown(QStringLiteral("lockScreen")));
    ASSERT_TRUE(waitUntil(
        [&] {
            return journal().contains(
                QStringLiteral("состояние · диктовка: клавиши во всей системе - слышим, сочетание Ctrl Alt"));
        },
        10s))
        << journal().join('\n').toStdString();
    XKeyboard keyboard(display.display());
    ASSERT_TRUE(keyboard.connected());
    const QStringList chord{QStringLiteral("Control_L"), QStringLiteral("Alt_L")};
    const QString said =
        QStringLiteral("состояние · диктовка: SORVEL заперт - сочетание не действует, пока его не откроют");
    keyboard.press(chord);
    EXPECT_TRUE(waitUntil([&] { return journal().contains(said); }, 10s))
        << journal().join('\n').toStdString();
    keyboard.release(chord);
    keyboard.press(chord);
    keyboard.release(chord);

    ASSERT_NO_FATAL_FAILURE(typePassword(driver, password));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("AppLock"), QStringLiteral("locked"), false, 10s));
    const int opened = int(journal().size());
    keyboard.press(chord);
    EXPECT_TRUE(waitUntil(
        [&] {
            return journal().mid(opened).contains(QStringLiteral("состояние · диктовка: нажали Ctrl Alt"));
        },
        10s))
        << journal().join('\n').toStdString();
    keyboard.release(chord);
    const QStringList before = journal().mid(0, opened);
    EXPECT_EQ(before.filter(said).size(), 1) << "said once";
    EXPECT_TRUE(before.filter(QStringLiteral("диктовка: нажали")).isEmpty())
        << before.join('\n').toStdString();
    EXPECT_TRUE(before.filter(QStringLiteral("диктовка: старт записи")).isEmpty());
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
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
