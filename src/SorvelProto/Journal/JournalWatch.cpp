#include "JournalWatch.h"

#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"
#include "Trace.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <unistd.h>

namespace sorvel::proto {
namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

void journal(const QString& text) {
    Trace::write(Trace::Kind::state, text);
}

QVariant plain(const QVariant& value) {
    if (value.canConvert<QDBusVariant>()) return value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

SystemEventsListener::SystemEventsListener(QDBusConnection systemBus, QDBusConnection sessionBus,
                                           QObject* parent)
    : QObject(parent)
    , m_system(std::move(systemBus))
    , m_session(std::move(sessionBus)) {
    if (m_system.isConnected()) {
        m_system.connect(QString(), kLoginPath, kManager, QStringLiteral("PrepareForSleep"), this,
                         SLOT(prepareForSleep(bool)));
        // Our own session's object: its Active and LockedHint properties tell background and lock.
        auto* call = new QDBusPendingCallWatcher(
            m_system.asyncCall(QDBusMessage::createMethodCall(kLogin, kLoginPath, kManager,
                                                              QStringLiteral("GetSessionByPID"))
                               << quint32(::getpid())),
            this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
            const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
            watcher->deleteLater();
            if (reply.isValid())
                followSession(reply.value().path());
            else
                journal(
                    QStringLiteral("система: сеанс не найден в logind - блокировка экрана не отслеживается"));
        });
    } else {
        journal(QStringLiteral("система: нет системной шины D-Bus - сон и пробуждение не отслеживаются"));
    }
    if (m_session.isConnected()) {
        for (const QString& service :
             {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")})
            m_session.connect(QString(), QString(), service, QStringLiteral("ActiveChanged"), this,
                              SLOT(screenSaverActive(bool)));
    } else {
        journal(QStringLiteral("система: нет сеансовой шины D-Bus - гашение экрана не отслеживается"));
    }
}

void SystemEventsListener::followSession(const QString& path) {
    m_system.connect(QString(), path, kProperties, QStringLiteral("PropertiesChanged"), this,
                     SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void SystemEventsListener::prepareForSleep(bool sleeping) {
    journal(sleeping ? QStringLiteral("система: компьютер засыпает")
                     : QStringLiteral("система: компьютер проснулся"));
}

void SystemEventsListener::screenSaverActive(bool active) {
    journal(active ? QStringLiteral("система: экран погас") : QStringLiteral("система: экран включился"));
}

void SystemEventsListener::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                    const QStringList&) {
    if (interface != kSession) return;
    if (changed.contains(QStringLiteral("Active")))
        journal(plain(changed.value(QStringLiteral("Active"))).toBool()
                    ? QStringLiteral("система: сеанс снова активен")
                    : QStringLiteral("система: сеанс ушёл в фон"));
    if (changed.contains(QStringLiteral("LockedHint")))
        journal(plain(changed.value(QStringLiteral("LockedHint"))).toBool()
                    ? QStringLiteral("система: экран заблокирован")
                    : QStringLiteral("система: экран разблокирован"));
}

AudioDeviceJournal::AudioDeviceJournal(Reader input, Reader output)
    : m_input(std::move(input))
    , m_output(std::move(output)) {}

QCoro::Task<> AudioDeviceJournal::start() {
    using Device = std::optional<recorder::AudioDeviceInfo>;
    auto reading = async::offThread(
        [input = m_input, output = m_output] { return std::pair<Device, Device>(input(), output()); });
    std::tie(m_lastInput, m_lastOutput) = co_await reading;
    const auto text = [](const Device& device) {
        return device ? device->line() : QStringLiteral("не найден");
    };
    journal(QStringLiteral("звук: ввод ") + text(m_lastInput) + QStringLiteral(" · вывод ") +
            text(m_lastOutput));
    // Its first connection waits for the server as long as the reads did.
    auto watching = async::offThread(
        [this] { m_watch.start([this](recorder::AudioDeviceWatch::Change change) { handle(change); }); });
    co_await watching;
}

void AudioDeviceJournal::handle(recorder::AudioDeviceWatch::Change change) {
    using Change = recorder::AudioDeviceWatch::Change;
    if (change == Change::deviceList) {
        journal(QStringLiteral("звук: список устройств изменился"));
        return;
    }
    const bool input = change == Change::defaultInput;
    auto& last = input ? m_lastInput : m_lastOutput;
    const auto now = input ? m_input() : m_output();
    if (now == last) return;
    const auto text = [](const std::optional<recorder::AudioDeviceInfo>& device) {
        return device ? device->line() : QStringLiteral("не найдено");
    };
    journal((input ? QStringLiteral("звук: устройство ввода теперь ")
                   : QStringLiteral("звук: устройство вывода теперь ")) +
            text(now) + QStringLiteral(", было ") + text(last));
    last = now;
}

void JournalWatch::start() {
    static bool started = false;
    if (started || !QCoreApplication::instance()) return;
    started = true;
    new SystemEventsListener(QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
                             QCoreApplication::instance());
    // Never destroyed: the device watch calls back until the process ends, and its thread must
    // not be joined after the application object is gone.
    auto* devices = new AudioDeviceJournal;
    const auto startDevices = [devices] {
        async::detach(devices->start(), QStringLiteral("звук: устройства по умолчанию"));
    };
    // Read once the window has come forward: the line then always follows "окно вышло вперёд"
    // (connected earlier, so written first), whatever the sound server's delay.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application || QGuiApplication::applicationState() == Qt::ApplicationActive) {
        startDevices();
        return;
    }
    auto coming = std::make_shared<QMetaObject::Connection>();
    *coming = QObject::connect(application, &QGuiApplication::applicationStateChanged, application,
                               [startDevices, coming](Qt::ApplicationState state) {
                                   if (state != Qt::ApplicationActive) return;
                                   const auto start = startDevices;
                                   QObject::disconnect(*coming);
                                   start();
                               });
}

} // namespace sorvel::proto
