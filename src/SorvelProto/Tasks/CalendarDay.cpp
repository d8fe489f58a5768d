#include "SorvelProto/Tasks/CalendarDay.h"

#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Design/DateName.h"
#include "SorvelProto/Design/RussianPlural.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Services/Preferences.h"
#include "SorvelProto/Tasks/CalendarStore.h"

#include <QHash>
#include <algorithm>
#include <optional>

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

namespace {

// The shared sources gathered by their local day. A month's grid asks for 42 days, each of which
// went through the whole library, and every local date costs the C library a look at the time
// zone's file: over 1,351 records that held the window a third of a second at each visit of
// «Задачи». Made again after any change of the library or the task store.
struct DayIndex {
    QHash<QDate, QList<Item>> items;
    QHash<QDate, QList<Item>> records;
    QHash<QDate, QList<ProtoTask>> tasks;
};

std::optional<DayIndex>& cachedIndex() {
    static std::optional<DayIndex> index;
    return index;
}

} // namespace

void followSources() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    const auto drop = [] { cachedIndex().reset(); };
    Library& library = Library::shared();
    for (auto signal : {&Library::recordedChanged, &Library::recordedReset, &Library::introductionHiddenChanged,
                        &Library::demoRevisionChanged})
        QObject::connect(&library, signal, &library, drop);
    for (auto signal : {&Library::recordInserted, &Library::recordRemoved, &Library::recordChanged})
        QObject::connect(&library, signal, &library, drop);
    CalendarStore& store = CalendarStore::shared();
    for (auto signal : {&CalendarStore::tasksChanged, &CalendarStore::recordsChanged})
        QObject::connect(&store, signal, &store, drop);
}

namespace {

const DayIndex& sharedIndex() {
    followSources();
    std::optional<DayIndex>& index = cachedIndex();
    if (!index) {
        index.emplace();
        Library::shared().visitItems([&](const Item& item) {
            index->items[localDay(item.date)].append(item);
            return true;
        });
        for (const Item& record : CalendarStore::shared().records()) index->records[localDay(record.date)].append(record);
        for (const ProtoTask& task : CalendarStore::shared().tasks()) index->tasks[localDay(task.day)].append(task);
    }
    return *index;
}

} // namespace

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
    const DayIndex& index = sharedIndex();
    const QDate on = localDay(date);
    CalendarDay result;
    result.date = date;
    result.library = index.items.value(on);
    result.planned = index.records.value(on);
    if (Preferences::demoData()) result.tasks = TaskData::tasks(date);
    result.tasks += index.tasks.value(on);
    return result;
}

namespace {

// Days are gathered as dates first: turning each into its start of day once is the costly part.
QSet<QDateTime> startsOf(const QSet<QDate>& days) {
    QSet<QDateTime> starts;
    starts.reserve(days.size());
    for (const QDate& one : days)
        if (one.isValid()) starts.insert(one.startOfDay());
    return starts;
}

} // namespace

QSet<QDateTime> busyDates(const Sources& sources) {
    QSet<QDate> days;
    for (const Item& item : sources.items) days.insert(localDay(item.date));
    if (sources.demo)
        for (const ProtoTask& task : TaskData::tasks()) days.insert(localDay(task.day));
    for (const Item& record : sources.records) days.insert(localDay(record.date));
    for (const ProtoTask& task : sources.tasks) days.insert(localDay(task.day));
    return startsOf(days);
}

QSet<QDateTime> busyDates() {
    const DayIndex& index = sharedIndex();
    QSet<QDate> days;
    for (const auto* byDay : {&index.items, &index.records})
        for (auto it = byDay->cbegin(); it != byDay->cend(); ++it) days.insert(it.key());
    for (auto it = index.tasks.cbegin(); it != index.tasks.cend(); ++it) days.insert(it.key());
    if (Preferences::demoData())
        for (const ProtoTask& task : TaskData::tasks()) days.insert(localDay(task.day));
    return startsOf(days);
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
