#pragma once

#include "SorvelProto/Tasks/ProtoTask.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto {

// One group of the home task list: overdue, today, in progress, tomorrow or later.
struct HomeTaskGroup {
    enum class Kind { overdue, today, inProgress, tomorrow, later };
    static inline constexpr Kind allKinds[] = {Kind::overdue, Kind::today, Kind::inProgress, Kind::tomorrow,
                                               Kind::later};

    Kind kind = Kind::later;
    QList<ProtoTask> tasks;

    // The heading: "Просрочено", "Сегодня", "В работе", "Завтра", "Позже".
    static QString rawValue(Kind kind);
    static std::optional<Kind> fromRawValue(const QString& text);

    // The open tasks by the day that holds `today`: overdue before it (in progress or not), then
    // today, in progress (today or later), tomorrow, later; each group by full day, then id; empty
    // groups left out.
    static QList<HomeTaskGroup> make(const QList<ProtoTask>& tasks, const QDateTime& today);

    friend bool operator==(const HomeTaskGroup&, const HomeTaskGroup&) = default;
};

} // namespace sorvel::proto
