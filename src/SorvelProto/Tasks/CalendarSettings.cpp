#include "SorvelProto/Tasks/CalendarSettings.h"

#include "Platform/Calendars/SystemCalendars.h"
#include "SorvelProto/Playback/Sound.h"
#include "SorvelProto/Tasks/GoogleCalendar.h"
#include "SorvelProto/Tasks/YandexCalendar.h"

#include <QDir>
#include <QJSEngine>

namespace sorvel::proto {

using platform::SystemCalendars;
using platform::VdirCalendar;

CalendarSettings::CalendarSettings() {
    SystemCalendars& system = SystemCalendars::shared();
    connect(&system, &SystemCalendars::accessChanged, this, &CalendarSettings::changed);
    connect(&system, &SystemCalendars::calendarsChanged, this, &CalendarSettings::changed);
}

CalendarSettings& CalendarSettings::shared() {
    static CalendarSettings* settings = new CalendarSettings();
    return *settings;
}

CalendarSettings* CalendarSettings::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QString CalendarSettings::access() const {
    switch (SystemCalendars::shared().access()) {
    case SystemCalendars::Access::granted:
        return QStringLiteral("granted");
    case SystemCalendars::Access::denied:
        return QStringLiteral("denied");
    case SystemCalendars::Access::restricted:
        return QStringLiteral("restricted");
    case SystemCalendars::Access::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString CalendarSettings::accessSentence(bool denied, const QString& root) {
    if (denied)
        return QStringLiteral("Доступ закрыт: нет прав на папку календарей ") +
               QDir::toNativeSeparators(root) + QLatin1Char('.');
    return QStringLiteral(
        "Календари этого компьютера: iCalendar-файлы в папке календарей. Разрешение спрашивается "
        "один раз.");
}

QString CalendarSettings::detail() const {
    const SystemCalendars& system = SystemCalendars::shared();
    switch (system.access()) {
    case SystemCalendars::Access::unknown:
        return accessSentence(false, system.root());
    case SystemCalendars::Access::denied:
        return accessSentence(true, system.root());
    case SystemCalendars::Access::restricted:
        return QStringLiteral("Доступ к календарю закрыт политикой этого компьютера.");
    case SystemCalendars::Access::granted:
        break;
    }
    QStringList titles;
    for (const SystemCalendars::Account& account : system.accounts())
        for (const VdirCalendar& calendar : account.calendars)
            titles.append(calendar.title);
    if (titles.isEmpty()) return QStringLiteral("Разрешено, но календарей на этом компьютере нет.");
    return QStringLiteral("Читаем календари этого компьютера: ") + titles.join(QStringLiteral(", ")) +
           QLatin1Char('.');
}

QString CalendarSettings::writesTo() const {
    const std::optional<VdirCalendar> own = SystemCalendars::shared().defaultCalendar();
    return own ? QStringLiteral("Пишем в «") + own->title + QStringLiteral("»") : QStringLiteral("Разрешён");
}

QVariantList CalendarSettings::accounts() const {
    const SystemCalendars& system = SystemCalendars::shared();
    const QSet<QString> muted = system.muted();
    QVariantList accounts;
    for (const SystemCalendars::Account& account : system.accounts()) {
        QVariantList calendars;
        for (const VdirCalendar& calendar : account.calendars)
            calendars.append(QVariantMap{{QStringLiteral("id"), calendar.identifier},
                                         {QStringLiteral("title"), calendar.title},
                                         {QStringLiteral("on"), !muted.contains(calendar.identifier)}});
        accounts.append(
            QVariantMap{{QStringLiteral("title"), account.title}, {QStringLiteral("calendars"), calendars}});
    }
    return accounts;
}

void CalendarSettings::shown() {
    SystemCalendars::shared().refresh();
    GoogleCalendar::shared().restore();
    YandexCalendar::shared().restore();
    Q_EMIT changed();
}

void CalendarSettings::requestAccess() {
    SystemCalendars::shared().requestAccess();
    Q_EMIT changed();
}

void CalendarSettings::toggle(const QString& identifier) {
    SystemCalendars::shared().toggle(identifier);
    Sound::tab.play();
    Q_EMIT changed();
}

} // namespace sorvel::proto
