/*
 * Sorts open tasks into dated groups for display and maps each group kind to its heading and back.
 * Headings are compared as exact text, so changing one stops previously kept text from matching.
 */
#include "SorvelProto/Tasks/HomeTaskGroup.h"

#include "SorvelProto/Design/Cal.h"

#include <algorithm>
#include <map>

namespace sorvel::proto {

QString HomeTaskGroup::rawValue(Kind kind) {
    switch (kind) {
    case Kind::overdue: return QStringLiteral("Просрочено");
    case Kind::today: return QStringLiteral("Сегодня");
    case Kind::inProgress: return QStringLiteral("В работе");
    case Kind::tomorrow: return QStringLiteral("Завтра");
    case Kind::later: return QStringLiteral("Позже");
    }
    return {};
}

std::optional<HomeTaskGroup::Kind> HomeTaskGroup::fromRawValue(const QString& text) {
    for (const Kind kind : allKinds)
        if (rawValue(kind) == text) return kind;
    return std::nullopt;
}

// Only the day of `today` counts. With 10 March 15:00, start is 10 March 00:00 and next is 11
// March 00:00.
QList<HomeTaskGroup> HomeTaskGroup::make(const QList<ProtoTask>& tasks, const QDateTime& today) {
    const QDateTime start = Cal::startOfDay(today);
    const QDateTime next = Cal::addDays(start, 1);
    std::map<Kind, QList<ProtoTask>> byKind;
    for (const ProtoTask& task : tasks) {
        if (task.done) continue;
        const QDateTime day = Cal::startOfDay(task.day);
        Kind kind = Kind::later;
        // The order of tests decides overlaps: an in-progress task dated 9 March is overdue, while
        // one dated 10 or 11 March is in progress, not today or tomorrow.
        if (day < start)
            kind = Kind::overdue;
        else if (task.inProgress)
            kind = Kind::inProgress;
        else if (day == start)
            kind = Kind::today;
        else if (day == next)
            kind = Kind::tomorrow;
        byKind[kind].append(task);
    }
    QList<HomeTaskGroup> groups;
    // Walking allKinds, not the map, fixes the order of the groups.
    for (const Kind kind : allKinds) {
        const auto found = byKind.find(kind);
        if (found == byKind.end()) continue;
        QList<ProtoTask> sorted = found->second;
        std::stable_sort(sorted.begin(), sorted.end(), [](const ProtoTask& a, const ProtoTask& b) {
            if (a.day != b.day) return a.day < b.day;
            return a.id < b.id;
        });
        groups.append({kind, sorted});
    }
    return groups;
}

} // namespace sorvel::proto
