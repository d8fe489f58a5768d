#include "SorvelProto/Tasks/MeetingTasksHomeModel.h"

#include "Platform/Days/DayWatch.h"
#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Tasks/CalendarStore.h"

#include <algorithm>

namespace sorvel::proto {

int MeetingTasksHomeModel::hiddenCount(const QList<HomeTaskGroup>& groups) {
    int hidden = 0;
    for (const HomeTaskGroup& group : groups) hidden += std::max(0, int(group.tasks.size()) - folded);
    return hidden;
}

QList<ProtoTask> MeetingTasksHomeModel::completed(const QList<ProtoTask>& tasks) {
    QList<ProtoTask> done;
    for (const ProtoTask& task : tasks)
        if (task.done) done.append(task);
    std::stable_sort(done.begin(), done.end(), [](const ProtoTask& a, const ProtoTask& b) {
        if (a.day != b.day) return a.day > b.day;
        return a.id > b.id;
    });
    return done;
}

MeetingTasksHomeModel::MeetingTasksHomeModel(QObject* parent)
    : QObject(parent)
    , m_today(Cal::today()) {
    connect(&CalendarStore::shared(), &CalendarStore::tasksChanged, this, &MeetingTasksHomeModel::refresh);
    connect(&platform::DayWatch::shared(), &platform::DayWatch::dayChanged, this,
            [this] { setToday(Cal::today()); });
    refresh();
}

void MeetingTasksHomeModel::setToday(const QDateTime& today) {
    if (m_today == today) return;
    m_today = today;
    Q_EMIT todayChanged();
    refresh();
}

void MeetingTasksHomeModel::refresh() {
    const QList<ProtoTask>& tasks = CalendarStore::shared().tasks();
    m_groups = HomeTaskGroup::make(tasks, m_today);
    m_completed = completed(tasks);
    Q_EMIT changed();
}

QVariantList MeetingTasksHomeModel::groupsForViews() const {
    QVariantList out;
    for (const HomeTaskGroup& group : m_groups)
        out.append(QVariantMap{{QStringLiteral("kind"), int(group.kind)},
                               {QStringLiteral("title"), HomeTaskGroup::rawValue(group.kind)},
                               {QStringLiteral("overdue"), group.kind == HomeTaskGroup::Kind::overdue},
                               {QStringLiteral("count"), int(group.tasks.size())},
                               {QStringLiteral("tasks"), forViews(group.tasks)}});
    return out;
}

int MeetingTasksHomeModel::openCount() const {
    int count = 0;
    for (const HomeTaskGroup& group : m_groups) count += int(group.tasks.size());
    return count;
}

QVariantList MeetingTasksHomeModel::completedForViews() const {
    return forViews(m_completed);
}

} // namespace sorvel::proto
