#pragma once

#include "SorvelProto/Tasks/HomeTaskGroup.h"

#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// What the home page's task list shows for its day: the open tasks of every owner in the home
// groups, their count, how many rows the folded groups hide, and the done tasks, latest first.
// The day is the start of today when made and follows the day watch (midnight, waking, the
// application becoming active). Main thread.
class MeetingTasksHomeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime today READ today WRITE setToday NOTIFY todayChanged)
    // {kind, title, overdue, count, tasks} each, tasks as ProtoTask::forViews maps.
    Q_PROPERTY(QVariantList groups READ groupsForViews NOTIFY changed)
    Q_PROPERTY(int openCount READ openCount NOTIFY changed)
    Q_PROPERTY(int hiddenCount READ hiddenCount NOTIFY changed)
    Q_PROPERTY(QVariantList completed READ completedForViews NOTIFY changed)

public:
    // A folded group shows this many rows.
    static constexpr int folded = 2;

    // Rows beyond the first two of each group.
    static int hiddenCount(const QList<HomeTaskGroup>& groups);
    // The done tasks, latest day first, the larger id first on one day.
    static QList<ProtoTask> completed(const QList<ProtoTask>& tasks);

    explicit MeetingTasksHomeModel(QObject* parent = nullptr);

    [[nodiscard]] QDateTime today() const { return m_today; }
    void setToday(const QDateTime& today);
    [[nodiscard]] const QList<HomeTaskGroup>& groups() const { return m_groups; }
    [[nodiscard]] QVariantList groupsForViews() const;
    [[nodiscard]] int openCount() const;
    [[nodiscard]] int hiddenCount() const { return hiddenCount(m_groups); }
    [[nodiscard]] QVariantList completedForViews() const;

Q_SIGNALS:
    void todayChanged();
    void changed();

private:
    void refresh();

    QDateTime m_today;
    QList<HomeTaskGroup> m_groups;
    QList<ProtoTask> m_completed;
};

} // namespace sorvel::proto
