#pragma once

#include "SorvelProto/Library/Voice.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

namespace sorvel::proto {

// One task of the task calendar.
struct ProtoTask {
    int id = 0;
    QString title;
    QDateTime date;
    QString time = QStringLiteral("—");
    Voice owner;
    QString source;
    bool done = false;
    bool inProgress = false;

    friend bool operator==(const ProtoTask&, const ProtoTask&) = default;
};

// Stand-in for the task calendar's store until the task calendar lands: the three operations the
// summary's rows use, over tasks kept for this run only (no file, no calendar written). Ids count
// from 1001 as the calendar's own do. Main thread.
class CalendarStore : public QObject {
    Q_OBJECT
public:
    static constexpr int firstID = 1001;

    explicit CalendarStore(QObject* parent = nullptr)
        : QObject(parent) {}
    static CalendarStore& shared();

    [[nodiscard]] const QList<ProtoTask>& tasks() const { return m_tasks; }
    // Appends a task with the next free id and returns it.
    int addTask(const QString& title, const QDateTime& date, const Voice& owner, const QString& source);
    // Sets the task's day; nothing for an unknown id.
    void move(int id, const QDateTime& date);
    void remove(int id);

Q_SIGNALS:
    void tasksChanged();

private:
    QList<ProtoTask> m_tasks;
    int m_nextID = firstID;
};

} // namespace sorvel::proto
