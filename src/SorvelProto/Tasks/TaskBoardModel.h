#pragma once

#include "SorvelProto/Tasks/ProtoTask.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

class CalendarStore;

// What the task board shows of the task calendar: the user's open tasks in sections by day
// (overdue, today, the rest of this week, later), other people's open tasks on control, the
// headline and the number done. Worked out again whenever the calendar changes; the date is read
// then. Main thread.
class TaskBoardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // No open task of anyone's: the board's invitation to pick a record instead.
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    // {title, overdue, tasks} each, tasks as ProtoTask::forViews maps.
    Q_PROPERTY(QVariantList sections READ sectionsForViews NOTIFY changed)
    // {task, overdue} each, in the order of the open tasks.
    Q_PROPERTY(QVariantList control READ controlForViews NOTIFY changed)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY changed)

public:
    struct Section {
        QString title;
        QList<ProtoTask> tasks;
        bool overdue = false;
        friend bool operator==(const Section&, const Section&) = default;
    };
    struct Board {
        QList<Section> sections;
        QList<ProtoTask> control;
        QString headline;
        int doneCount = 0;
        bool empty = true;
        friend bool operator==(const Board&, const Board&) = default;
    };

    // Each task in one section only, by the start of its day.
    static Board make(const QList<ProtoTask>& tasks, const QDateTime& now);
    // "3 твои задачи: 1 просрочена, сегодня 2".
    static QString headline(int own, int overdue, int today);

    explicit TaskBoardModel(QObject* parent = nullptr);

    [[nodiscard]] bool empty() const { return m_board.empty; }
    [[nodiscard]] QString headline() const { return m_board.headline; }
    [[nodiscard]] int doneCount() const { return m_board.doneCount; }
    [[nodiscard]] QVariantList sectionsForViews() const;
    [[nodiscard]] QVariantList controlForViews() const;
    [[nodiscard]] const Board& board() const { return m_board; }

Q_SIGNALS:
    void changed();

private:
    void refresh();

    Board m_board;
};

} // namespace sorvel::proto
