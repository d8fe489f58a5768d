#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace sorvel::proto {

// The calendar writer, which mirrors each added, moved or removed task into the calendars the
// user switched on (CalendarWriter.shared place, move, remove). The task store calls it after its
// own change is saved; each member stays empty, writing nothing, until the calendar sources exist.
// Main thread.
struct CalendarWriterHooks {
    std::function<void(int id, const QString& title, const QDateTime& day, const QString& source)> place;
    std::function<void(int id, const QString& title, const QDateTime& day, const QString& source)> move;
    std::function<void(int id)> remove;

    static CalendarWriterHooks& shared();
};

} // namespace sorvel::proto
