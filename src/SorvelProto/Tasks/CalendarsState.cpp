#include "SorvelProto/Tasks/CalendarsState.h"

#include "Platform/Calendars/SystemCalendars.h"
#include "SorvelProto/Tasks/GoogleCalendar.h"
#include "SorvelProto/Tasks/YandexCalendar.h"
#include "SorvelStorage/UserDefaults.h"

#include <QJSEngine>
#include <QPointer>
#include <algorithm>

namespace sorvel::proto {

using platform::SystemCalendars;

CalendarsState::Sources CalendarsState::Sources::live() {
    return {
        [](QDateTime day) { return SystemCalendars::shared().events(day); },
        [](QDateTime day) { return GoogleCalendar::shared().events(day); },
        [](QDateTime day) { return YandexCalendar::shared().events(day); },
    };
}

CalendarsState::CalendarsState(Sources sources, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources)) {}

CalendarsState::~CalendarsState() {
    *m_gone = true;
}

CalendarsState& CalendarsState::shared() {
    static CalendarsState* state = [] {
        auto* made = new CalendarsState(Sources::live());
        const auto trouble = [made] { made->troubleMayHaveChanged(); };
        QObject::connect(&SystemCalendars::shared(), &SystemCalendars::accessChanged, made, trouble);
        QObject::connect(&GoogleCalendar::shared(), &GoogleCalendar::failureChanged, made, trouble);
        QObject::connect(&YandexCalendar::shared(), &YandexCalendar::failureChanged, made, trouble);
        return made;
    }();
    return *state;
}

CalendarsState* CalendarsState::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QList<SystemEvent> CalendarsState::events(const QDateTime& day) {
    const QDate key = day.toLocalTime().date();
    const auto found = m_cache.find(key);
    if (found != m_cache.end()) return found->second;
    if (!m_loading.contains(key)) {
        m_loading.insert(key);
        auto loading = load(key);
        Q_UNUSED(loading);
    }
    return {};
}

QVariantList CalendarsState::eventsForViews(const QDateTime& day) {
    QVariantList rows;
    for (const SystemEvent& event : events(day))
        rows.append(QVariantMap{{QStringLiteral("id"), event.id},
                                {QStringLiteral("title"), event.title},
                                {QStringLiteral("time"), event.time},
                                {QStringLiteral("meta"), meta(event)}});
    return rows;
}

void CalendarsState::clear() {
    ++m_generation;
    m_cache.clear();
    m_loading.clear();
    ++m_revision;
    Q_EMIT changed();
}

QCoro::Task<> CalendarsState::load(QDate day) {
    const std::shared_ptr<bool> gone = m_gone;
    const QDateTime start = day.startOfDay();
    for (;;) {
        const quint64 generation = m_generation;
        auto system = m_sources.system(start);
        const QList<SystemEvent> mine = co_await std::move(system);
        if (*gone) co_return;
        auto google = m_sources.google(start);
        const QList<SystemEvent> fromGoogle = co_await std::move(google);
        if (*gone) co_return;
        auto yandex = m_sources.yandex(start);
        const QList<SystemEvent> fromYandex = co_await std::move(yandex);
        if (*gone) co_return;
        if (generation == m_generation) {
            m_cache[day] = merge(mine, fromGoogle, fromYandex);
            m_loading.remove(day);
            ++m_revision;
            Q_EMIT changed();
            co_return;
        }
        // Cleared meanwhile: what was read may predate a write. A load started since the
        // clearing reads for this day; otherwise this one reads again.
        if (m_loading.contains(day) || m_cache.count(day)) co_return;
        m_loading.insert(day);
    }
}

QString CalendarsState::remind() const {
    const QVariant stored = UserDefaults::standard()->value(remindKey);
    return stored.typeId() == QMetaType::QString ? stored.toString() : QStringLiteral("за 5 минут");
}

void CalendarsState::setRemind(const QString& choice) {
    const auto defaults = UserDefaults::standard();
    defaults->setValue(remindKey, choice);
    UserDefaults::sync(*defaults);
    Q_EMIT remindChanged();
}

QString CalendarsState::troubleLine() const {
    return CalendarTrouble::line(CalendarTrouble::sources());
}

void CalendarsState::troubleMayHaveChanged() {
    ++m_revision;
    Q_EMIT changed();
}

QList<SystemEvent> CalendarsState::merge(const QList<SystemEvent>& system, const QList<SystemEvent>& google,
                                         const QList<SystemEvent>& yandex) {
    QList<SystemEvent> joined = system + google + yandex;
    std::stable_sort(joined.begin(), joined.end(),
                     [](const SystemEvent& a, const SystemEvent& b) { return a.start < b.start; });
    QList<SystemEvent> kept;
    QSet<QString> seen;
    for (const SystemEvent& event : joined) {
        const QString key = dedupeKey(event);
        if (seen.contains(key)) continue;
        seen.insert(key);
        kept.append(event);
    }
    return kept;
}

QString CalendarsState::dedupeKey(const SystemEvent& event) {
    return event.time + QLatin1Char('|') + event.title.toLower();
}

QString CalendarsState::meta(const SystemEvent& event) {
    QStringList parts;
    if (event.guests >= 1) parts.append(QString::number(event.guests) + QStringLiteral(" участника"));
    if (event.call) parts.append(*event.call);
    return parts.isEmpty() ? QStringLiteral("Встреча") : parts.join(QStringLiteral(" · "));
}

namespace CalendarTrouble {

QStringList sources(bool googleFails, bool yandexFails, bool systemWithdrawn) {
    QStringList names;
    if (googleFails) names.append(QStringLiteral("Google"));
    if (yandexFails) names.append(QStringLiteral("Яндекс"));
    if (systemWithdrawn) names.append(QStringLiteral("календари этого компьютера"));
    return names;
}

QString line(const QStringList& sources) {
    if (sources.isEmpty()) return {};
    return QStringLiteral("Не удалось прочитать ") + sources.join(QStringLiteral(" и ")) +
           QStringLiteral(". Возможно, доступ отозван - зайди в настройки и подключись заново.");
}

QStringList sources() {
    const SystemCalendars& system = SystemCalendars::shared();
    const bool withdrawn = system.access() == SystemCalendars::Access::granted &&
                           system.liveAccess() != SystemCalendars::Access::granted;
    return sources(GoogleCalendar::shared().failure().has_value(),
                   YandexCalendar::shared().failure().has_value(), withdrawn);
}

} // namespace CalendarTrouble
} // namespace sorvel::proto
