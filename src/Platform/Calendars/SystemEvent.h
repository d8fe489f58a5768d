#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace sorvel::platform {

// One calendar event as the task calendar shows it, whatever calendar it came from. Built once by
// its source; `id` is its identity in lists.
struct SystemEvent {
    QString id;
    QString title;
    // `start` on the local clock, "HH:mm".
    QString time;
    QDateTime start;
    int minutes = 0;
    int guests = 0;
    // Written into the calendar by this application (a task mirrored out).
    bool fromSorvel = false;
    // The video-call service named in the event's texts.
    std::optional<QString> call;

    bool operator==(const SystemEvent&) const = default;

    // The first known call service whose host or name occurs in the text, in table order.
    static std::optional<QString> callService(const QString& text);
    // 24-hour local clock with leading zeros.
    static QString clock(const QDateTime& start);
    // Whole minutes from start to end, never under 5 (also for an end before the start).
    static int minutesBetween(const QDateTime& start, const QDateTime& end);
};

} // namespace sorvel::platform
