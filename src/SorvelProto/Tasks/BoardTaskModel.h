#pragma once

#include "SorvelProto/Tasks/ProtoTask.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

class CalendarStore;

// One task row of the task board and the home list: what it shows of its task (a copy taken when
// the row is made) and what its controls do. Every change goes to its store; a row on the shared
// store whose task stands for a meeting task also keeps that entry and the ticks in step. Main
// thread.
class BoardTaskModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The task as ProtoTask::forViews gives it.
    Q_PROPERTY(QVariantMap task READ taskForViews WRITE setTask NOTIFY changed)
    // The shared task calendar unless a row is given another.
    Q_PROPERTY(QObject* store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(bool own READ own NOTIFY changed)
    // "Выполнено", "В работе", "К выполнению".
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString checkTip READ checkTip NOTIFY changed)
    Q_PROPERTY(QString checkLabel READ checkLabel NOTIFY changed)
    // "5 МАРТА"
    Q_PROPERTY(QString dayText READ dayText NOTIFY changed)
    Q_PROPERTY(QString sourceTitle READ sourceTitle NOTIFY changed)
    // The task stands for a meeting task, whose meeting the source button opens.
    Q_PROPERTY(bool hasEntry READ hasEntry NOTIFY changed)

public:
    explicit BoardTaskModel(QObject* parent = nullptr);

    [[nodiscard]] QVariantMap taskForViews() const { return m_task.forViews(); }
    void setTask(const QVariantMap& task);
    void setTask(const ProtoTask& task);
    [[nodiscard]] QObject* storeObject() const;
    void setStore(QObject* store);
    [[nodiscard]] CalendarStore& store() const;

    [[nodiscard]] bool own() const { return m_task.own(); }
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QString checkTip() const;
    [[nodiscard]] QString checkLabel() const;
    [[nodiscard]] QString dayText() const;
    [[nodiscard]] QString sourceTitle() const;
    [[nodiscard]] bool hasEntry() const;

    // The check box: the opposite of what the store says.
    Q_INVOKABLE void toggleDone();
    Q_INVOKABLE void markDone(bool done);
    Q_INVOKABLE void moveTask(const QDateTime& to);
    Q_INVOKABLE void moveToday();
    Q_INVOKABLE void moveTomorrow();
    // The status menu: "К выполнению", "В работе", "Выполнено".
    Q_INVOKABLE void setToDo();
    Q_INVOKABLE void setInProgress();
    Q_INVOKABLE void setDone() { markDone(true); }
    Q_INVOKABLE void removeTask();
    // Opens the meeting the task came from.
    Q_INVOKABLE void openSource();

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] bool onShared() const;

    ProtoTask m_task;
    QPointer<CalendarStore> m_store;
};

} // namespace sorvel::proto
