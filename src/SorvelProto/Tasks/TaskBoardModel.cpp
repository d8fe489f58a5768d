#include "SorvelProto/Tasks/TaskBoardModel.h"

#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Design/RussianPlural.h"
#include "SorvelProto/Tasks/CalendarStore.h"

#include <algorithm>

namespace sorvel::proto {

QString TaskBoardModel::headline(int own, int overdue, int today) {
    QString line = QString::number(own) + QLatin1Char(' ') +
                   RussianPlural::form(own, QStringLiteral("твоя задача"), QStringLiteral("твои задачи"),
                                       QStringLiteral("твоих задач"));
    QStringList parts;
    if (overdue > 0)
        parts.append(QString::number(overdue) + QLatin1Char(' ') +
                     RussianPlural::form(overdue, QStringLiteral("просрочена"), QStringLiteral("просрочены"),
                                         QStringLiteral("просрочено")));
    if (today > 0) parts.append(QStringLiteral("сегодня ") + QString::number(today));
    if (!parts.isEmpty()) line += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    return line;
}

TaskBoardModel::Board TaskBoardModel::make(const QList<ProtoTask>& tasks, const QDateTime& now) {
    const QDateTime today = Cal::startOfDay(now);
    const QDateTime weekLast = Cal::addDays(Cal::weekStart(today), 6);
    QList<ProtoTask> open;
    Board board;
    for (const ProtoTask& task : tasks) {
        if (task.done)
            ++board.doneCount;
        else
            open.append(task);
    }
    std::stable_sort(open.begin(), open.end(), [](const ProtoTask& a, const ProtoTask& b) { return a.day < b.day; });

    Section overdue{QStringLiteral("Просрочено"), {}, true};
    Section current{QStringLiteral("Сегодня"), {}, false};
    Section week{QStringLiteral("На этой неделе"), {}, false};
    Section later{QStringLiteral("Позже"), {}, false};
    int own = 0;
    for (const ProtoTask& task : open) {
        if (!task.own()) {
            board.control.append(task);
            continue;
        }
        ++own;
        // By the start of the task's day, so a task at a time of today is in "Сегодня" alone.
        const QDateTime day = Cal::startOfDay(task.day);
        if (day < today)
            overdue.tasks.append(task);
        else if (day == today)
            current.tasks.append(task);
        else if (day <= weekLast)
            week.tasks.append(task);
        else
            later.tasks.append(task);
    }
    for (const Section& section : {overdue, current, week, later})
        if (!section.tasks.isEmpty()) board.sections.append(section);
    board.headline = headline(own, int(overdue.tasks.size()), int(current.tasks.size()));
    board.empty = own == 0 && board.control.isEmpty();
    return board;
}

TaskBoardModel::TaskBoardModel(QObject* parent)
    : QObject(parent) {
    connect(&CalendarStore::shared(), &CalendarStore::tasksChanged, this, &TaskBoardModel::refresh);
    refresh();
}

void TaskBoardModel::refresh() {
    m_board = make(CalendarStore::shared().tasks(), Cal::clock()());
    Q_EMIT changed();
}

QVariantList TaskBoardModel::sectionsForViews() const {
    QVariantList out;
    for (const Section& section : m_board.sections)
        out.append(QVariantMap{{QStringLiteral("title"), section.title},
                               {QStringLiteral("overdue"), section.overdue},
                               {QStringLiteral("tasks"), forViews(section.tasks)}});
    return out;
}

QVariantList TaskBoardModel::controlForViews() const {
    const QDateTime today = Cal::today();
    QVariantList out;
    for (const ProtoTask& task : m_board.control)
        out.append(QVariantMap{{QStringLiteral("task"), task.forViews()},
                               {QStringLiteral("overdue"), task.day < today}});
    return out;
}

} // namespace sorvel::proto
