#pragma once

#include "SorvelProto/Library/Item.h"
#include "SorvelProto/Tasks/ProtoTask.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace sorvel::proto {

// How the calendar area lays days out: a ribbon of day blocks or a month of six weeks.
enum class CalendarMode { stream, grid };

namespace CalendarModes {
inline constexpr CalendarMode all[] = {CalendarMode::stream, CalendarMode::grid};
// "stream", "grid".
QString rawValue(CalendarMode mode);
std::optional<CalendarMode> fromRawValue(const QString& text);
} // namespace CalendarModes

// What one day holds: the library's records of that day, the planned records and the tasks due
// (demo tasks first while demo data is on). Each list keeps its source's order.
struct CalendarDay {
    // Exactly the date asked for.
    QDateTime date;
    QList<Item> library;
    QList<Item> planned;
    QList<ProtoTask> tasks;

    [[nodiscard]] bool filled() const { return !library.isEmpty() || !planned.isEmpty() || !tasks.isEmpty(); }
};

namespace CalendarData {

// What the day model reads. The shared form reads the library, the task store and the demo
// preference as they are at the call.
struct Sources {
    QList<Item> items;
    QList<Item> records;
    QList<ProtoTask> tasks;
    bool demo = false;

    static Sources shared();
};

CalendarDay day(const QDateTime& date, const Sources& sources);
// The shared sources' day, from an index of them made once per change.
CalendarDay day(const QDateTime& date);
// Has the index made again at every change of the shared sources. A reader that answers those
// changes (the views) calls it before it connects to them, so that it never reads the index of
// what was there before.
void followSources();
// The starts of every day that holds a record, a planned record or a task (done or not).
QSet<QDateTime> busyDates(const Sources& sources);
QSet<QDateTime> busyDates();

// "<n> ЗАПИСЬ · <m> ЗАДАЧ" and the other plural forms.
QString countsLine(int records, int openTasks);
// The record count and open-task count as the month panel counts them.
QString countsLine(const Sources& sources);

// The day of the page's month that keeps the date's day of month as far as the month allows.
QDateTime clamp(const QDateTime& date, const QDateTime& pageAnchor);
// The anchor moved by whole years (29 February becomes 28 in a common year).
QDateTime turnYears(const QDateTime& anchor, int years);

// The day panel's title: "СЕГОДНЯ" when the date is exactly the start of today, else the short
// weekday upper-cased.
QString panelTitle(const QDateTime& date, const QDateTime& today);

} // namespace CalendarData

} // namespace sorvel::proto
