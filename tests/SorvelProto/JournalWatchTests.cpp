// System events reach the journal from a real D-Bus daemon and a real PulseAudio server.

#include "Journal/JournalWatch.h"
#include "Journal/Trace.h"
#include "JournalFiles.h"
#include "support/DBusBusFixture.h"
#include "support/EventLoop.h"
#include "support/PulseAudioFixture.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <gtest/gtest.h>

using namespace sorvel::proto;
using sorvel::test::readLines;
using sorvel::test::withoutTimes;

namespace {

const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_32");

// Stands in for logind on the private system bus: answers which session we are, and emits.
class FakeLogin : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeLogin(QDBusConnection bus)
        : m_bus(std::move(bus)) {
        m_bus.registerObject("/org/freedesktop/login1", this, QDBusConnection::ExportAllSlots);
        m_bus.registerService("org.freedesktop.login1");
    }
    void emitSignal(const QString& path, const QString& interface, const QString& name,
                    const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
        message.setArguments(arguments);
        m_bus.send(message);
    }

public Q_SLOTS:
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kSessionPath); }

private:
    QDBusConnection m_bus;
};

class JournalWatchTest : public sorvel::test::HomeTest {
protected:
    QStringList journalAfterStart() const {
        QStringList lines = withoutTimes(readLines(Trace::filePath()));
        return lines;
    }
    bool waitForLine(const QString& line) {
        return sorvel::test::waitUntil([&] { return journalAfterStart().contains(line); });
    }
};

TEST_F(JournalWatchTest, SleepLockSessionAndScreenSignalsBecomeLines) {
    sorvel::test::DBusBusFixture buses(sorvel::test::DBusBusFixture::Buses::sessionAndSystem);
    const QDBusConnection service = buses.connect(buses.systemAddress(), "logind");
    FakeLogin login(service);
    SystemEventsListener listener(buses.system(), buses.session());
    // The listener asks for its session first; wait until it follows it.
    sorvel::test::spin(std::chrono::milliseconds(300));

    const QDBusConnection screen = buses.connect(buses.sessionAddress(), "screensaver");
    const auto properties = [&](const char* name, bool value) {
        login.emitSignal(kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                         {QString("org.freedesktop.login1.Session"),
                          QVariant::fromValue(QVariantMap{{name, QVariant::fromValue(QDBusVariant(value))}}),
                          QStringList{}});
    };
    const struct {
        std::function<void()> send;
        const char* line;
    } cases[] = {
        {[&] {
             login.emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                              {true});
         },
         "состояние · система: компьютер засыпает"},
        {[&] {
             login.emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                              {false});
         },
         "состояние · система: компьютер проснулся"},
        {[&] { properties("LockedHint", true); }, "состояние · система: экран заблокирован"},
        {[&] { properties("LockedHint", false); }, "состояние · система: экран разблокирован"},
        {[&] { properties("Active", false); }, "состояние · система: сеанс ушёл в фон"},
        {[&] { properties("Active", true); }, "состояние · система: сеанс снова активен"},
        {[&] {
             QDBusMessage message = QDBusMessage::createSignal(
                 "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged");
             message << true;
             screen.send(message);
         },
         "состояние · система: экран погас"},
        {[&] {
             QDBusMessage message = QDBusMessage::createSignal("/org/gnome/ScreenSaver",
                                                               "org.gnome.ScreenSaver", "ActiveChanged");
             message << false;
             screen.send(message);
         },
         "состояние · система: экран включился"},
    };
    for (const auto& c : cases) {
        c.send();
        EXPECT_TRUE(waitForLine(QString::fromUtf8(c.line))) << c.line;
    }
    // Another session's properties are not ours.
    login.emitSignal(
        "/org/freedesktop/login1/session/_33", "org.freedesktop.DBus.Properties", "PropertiesChanged",
        {QString("org.freedesktop.login1.Session"),
         QVariant::fromValue(QVariantMap{{"LockedHint", QVariant::fromValue(QDBusVariant(true))}}),
         QStringList{}});
    sorvel::test::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(journalAfterStart().filter("экран заблокирован").size(), 1);
}

TEST_F(JournalWatchTest, MissingBusesAreJournalledOnce) {
    SystemEventsListener listener{QDBusConnection(QString()), QDBusConnection(QString())};
    EXPECT_EQ(journalAfterStart(),
              (QStringList{
                  "состояние · система: нет системной шины D-Bus - сон и пробуждение не отслеживаются",
                  "состояние · система: нет сеансовой шины D-Bus - гашение экрана не отслеживается",
              }));
}

TEST_F(JournalWatchTest, DefaultDeviceChangesAreJournalledOnceEach) {
    sorvel::test::PulseAudioFixture pulse;
    pulse.loadNullSink({.name = "sorvel_headphones", .description = "Наушники"});
    AudioDeviceJournal devices;
    sorvel::test::runTask(devices.start());
    const QStringList start = journalAfterStart();
    ASSERT_EQ(start.size(), 1);
    EXPECT_TRUE(start[0].startsWith(
        "состояние · звук: ввод «Sorvel Test Mic», встроенное, 1 кан., 48000 Гц · вывод «"))
        << start[0].toStdString();

    pulse.setDefaultSink("sorvel_headphones");
    ASSERT_TRUE(sorvel::test::waitUntil(
        [&] { return journalAfterStart().filter("устройство вывода теперь").size() == 1; }));
    const QString change = journalAfterStart().filter("устройство вывода теперь").first();
    EXPECT_TRUE(change.startsWith("состояние · звук: устройство вывода теперь «Наушники», "))
        << change.toStdString();
    EXPECT_TRUE(change.contains(", было «")) << change.toStdString();

    // The same default again writes nothing; a device list change writes only its own line.
    devices.handle(sorvel::recorder::AudioDeviceWatch::Change::defaultOutput);
    devices.handle(sorvel::recorder::AudioDeviceWatch::Change::deviceList);
    sorvel::test::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(journalAfterStart().filter("устройство вывода теперь").size(), 1);
    EXPECT_TRUE(journalAfterStart().contains("состояние · звук: список устройств изменился"));
}

TEST_F(JournalWatchTest, MissingDevicesAreNamedAsMissing) {
    std::optional<sorvel::recorder::AudioDeviceInfo> input;
    const sorvel::recorder::AudioDeviceInfo output{"Динамики", "встроенное", 48000, std::nullopt};
    AudioDeviceJournal devices([&] { return input; }, [&] { return output; });
    sorvel::test::runTask(devices.start());
    input = sorvel::recorder::AudioDeviceInfo{"Гарнитура", "Bluetooth", 16000, 1};
    devices.handle(sorvel::recorder::AudioDeviceWatch::Change::defaultInput);
    input.reset();
    devices.handle(sorvel::recorder::AudioDeviceWatch::Change::defaultInput);
    EXPECT_EQ(journalAfterStart(),
              (QStringList{
                  "состояние · звук: ввод не найден · вывод «Динамики», встроенное, 48000 Гц",
                  "состояние · звук: устройство ввода теперь «Гарнитура», Bluetooth, 1 кан., 16000 Гц, было "
                  "не найдено",
                  "состояние · звук: устройство ввода теперь не найдено, было «Гарнитура», Bluetooth, 1 "
                  "кан., 16000 Гц",
              }));
}

} // namespace

#include "JournalWatchTests.moc"
