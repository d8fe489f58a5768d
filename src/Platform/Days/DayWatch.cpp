#include "DayWatch.h"

#include <QGuiApplication>

namespace sorvel::platform {
namespace {

// The timer wakes a little after midnight, never on the last millisecond of the old day.
constexpr qint64 pastMidnight = 250;

} // namespace

DayWatch::DayWatch(QDBusConnection systemBus, std::function<QDateTime()> now, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(systemBus))
    , m_now(std::move(now)) {
    m_midnight.setSingleShot(true);
    m_midnight.setTimerType(Qt::PreciseTimer);
    connect(&m_midnight, &QTimer::timeout, this, [this] {
        arm();
        Q_EMIT dayChanged();
    });
    arm();
    if (m_bus.isConnected())
        m_watchesSleep = m_bus.connect(QString(), QStringLiteral("/org/freedesktop/login1"),
                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                       QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) Q_EMIT dayChanged();
        });
}

DayWatch& DayWatch::shared() {
    static DayWatch* watch = new DayWatch(QDBusConnection::systemBus());
    return *watch;
}

qint64 DayWatch::msecsToMidnight(const QDateTime& now) {
    const QDateTime local = now.toLocalTime();
    QDateTime next = local.date().addDays(1).startOfDay();
    if (!next.isValid()) next = local.addDays(1);
    return std::max<qint64>(0, local.msecsTo(next));
}

void DayWatch::arm() {
    // Re-armed after every fire; a day is never more than 25 hours, within a timer's range.
    m_midnight.start(int(std::min<qint64>(msecsToMidnight(m_now()) + pastMidnight, 26LL * 3600 * 1000)));
}

void DayWatch::prepareForSleep(bool sleeping) {
    if (sleeping) return;
    // The timer counted no time asleep: its midnight is wherever the wake puts it now.
    arm();
    Q_EMIT dayChanged();
}

} // namespace sorvel::platform
