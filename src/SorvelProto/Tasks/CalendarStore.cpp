#include "SorvelProto/Tasks/CalendarStore.h"

#include "SorvelProto/Design/Cal.h"

#include <algorithm>

namespace sorvel::proto {

CalendarStore& CalendarStore::shared() {
    static CalendarStore* store = new CalendarStore;
    return *store;
}

int CalendarStore::addTask(const QString& title, const QDateTime& date, const Voice& owner, const QString& source) {
    // An id is never given twice in a run, so a removed task's id never comes back.
    const int id = m_nextID++;
    ProtoTask task;
    task.id = id;
    task.title = title;
    task.date = Cal::startOfDay(date);
    task.owner = owner;
    task.source = source;
    m_tasks.append(task);
    Q_EMIT tasksChanged();
    return id;
}

void CalendarStore::move(int id, const QDateTime& date) {
    const auto found = std::find_if(m_tasks.begin(), m_tasks.end(), [id](const ProtoTask& task) { return task.id == id; });
    if (found == m_tasks.end()) return;
    found->date = Cal::startOfDay(date);
    Q_EMIT tasksChanged();
}

void CalendarStore::remove(int id) {
    const auto removed = m_tasks.removeIf([id](const ProtoTask& task) { return task.id == id; });
    if (removed > 0) Q_EMIT tasksChanged();
}

} // namespace sorvel::proto
