#include "SorvelProto/Tasks/CalendarDay.h"

#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Design/DateName.h"
#include "SorvelProto/Design/RussianPlural.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Services/Preferences.h"
#include "SorvelProto/Tasks/CalendarStore.h"

#include <algorithm>

namespace sorvel::proto {

QString CalendarModes::rawValue(CalendarMode mode) {
    return mode == CalendarMode::grid ? QStringLiteral("grid") : QStringLiteral("stream");
}

std::optional<CalendarMode> CalendarModes::fromRawValue(const QString& text) {
    for (const CalendarMode mode : all)
        if (rawValue(mode) == text) return mode;
    return std::nullopt;
}

namespace CalendarData {

namespace {

QDate localDay(const QDateTime& date) {
    return date.toLocalTime().date();
}

} // namespace

Sources Sources::shared() {
    return {Library::shared().items(), CalendarStore::shared().records(), CalendarStore::shared().tasks(),
            Preferences::demoData()};
}

CalendarDay day(const QDateTime& date, const Sources& sources) {
    CalendarDay result;
    result.date = date;
    const QDate on = localDay(date);
    for (const Item& item : sources.items)
        if (localDay(item.date) == on) result.library.append(item);
    for (const Item& record : sources.records)
        if (localDay(record.date) == on) result.planned.append(record);
    if (sources.demo) result.tasks = TaskData::tasks(date);
    for (const ProtoTask& task : sources.tasks)
        if (localDay(task.day) == on) result.tasks.append(task);
    return result;
}

CalendarDay day(const QDateTime& date) {
    return day(date, Sources::shared());
}

QSet<QDateTime> busyDates(const Sources& sources) {
    // Days are gathered as dates first: turning each into its start of day once is the costly part.
    QSet<QDate> days;
    for (const Item& item : sources.items) days.insert(localDay(item.date));
    if (sources.demo)
        for (const ProtoTask& task : TaskData::tasks()) days.insert(localDay(task.day));
    for (const Item& record : sources.records) days.insert(localDay(record.date));
    for (const ProtoTask& task : sources.tasks) days.insert(localDay(task.day));
    QSet<QDateTime> starts;
    starts.reserve(days.size());
    for (const QDate& one : days)
        if (one.isValid()) starts.insert(one.startOfDay());
    return starts;
}

QSet<QDateTime> busyDates() {
    return busyDates(Sources::shared());
}

QString countsLine(int records, int openTasks) {
    return QString::number(records) + QLatin1Char(' ') +
           RussianPlural::form(records, QStringLiteral("ЗАПИСЬ"), QStringLiteral("ЗАПИСИ"), QStringLiteral("ЗАПИСЕЙ")) +
           QStringLiteral(" · ") + QString::number(openTasks) + QLatin1Char(' ') +
           RussianPlural::form(openTasks, QStringLiteral("ЗАДАЧА"), QStringLiteral("ЗАДАЧИ"), QStringLiteral("ЗАДАЧ"));
}

QString countsLine(const Sources& sources) {
    const auto open = [](const QList<ProtoTask>& tasks) {
        return int(std::count_if(tasks.begin(), tasks.end(), [](const ProtoTask& task) { return !task.done; }));
    };
    return countsLine(int(sources.items.size()), open(sources.tasks) + (sources.demo ? open(TaskData::tasks()) : 0));
}

QDateTime clamp(const QDateTime& date, const QDateTime& pageAnchor) {
    const int n = localDay(date).day();
    const QDateTime first = Cal::monthStart(pageAnchor);
    const int length = first.date().daysInMonth();
    return Cal::startOfDay(Cal::addDays(first, std::min(n, length) - 1));
}

QDateTime turnYears(const QDateTime& anchor, int years) {
    const QDateTime local = anchor.toLocalTime();
    const QDate moved = local.date().addYears(years);
    if (!moved.isValid()) return anchor;
    const QDateTime result(moved, local.time());
    return result.isValid() ? result : moved.startOfDay();
}

QString panelTitle(const QDateTime& date, const QDateTime& today) {
    if (date == today) return QStringLiteral("СЕГОДНЯ");
    return DateName::format(date, QStringLiteral("EEEEEE")).toUpper();
}

} // namespace CalendarData

} // namespace sorvel::proto
