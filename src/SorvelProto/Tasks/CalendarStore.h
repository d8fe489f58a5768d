#pragma once

#include "SorvelProto/Library/Item.h"
#include "SorvelProto/Tasks/ProtoTask.h"
#include "SorvelProto/Tasks/TaskFile.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The one owner of the task calendar's tasks, kept in "proto-tasks.json", and of the meetings and
// notes planned for coming days, kept beside them in "proto-planned.json" (both rewritten whole
// after every change). Every added, moved or removed task goes on to the calendar writer. Ids come
// from one counter shared by tasks and planned records. Main thread.
class CalendarStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The tasks in store order, as ProtoTask::forViews maps.
    Q_PROPERTY(QVariantList tasks READ tasksForViews NOTIFY tasksChanged)

public:
    static inline const QString fileName = QStringLiteral("proto-tasks.json");
    static inline const QString plannedFileName = QStringLiteral("proto-planned.json");
    // The counter's start: the first task gets 1001.
    static constexpr int counterStart = 1000;

    // Reads the file at that path, or "proto-tasks.json" in the data folder, and the planned file
    // beside it.
    explicit CalendarStore(std::optional<QString> storageURL, QObject* parent = nullptr);
    // The shared store; its counter also stays above every task id the meeting tasks remember.
    static CalendarStore& shared();
    // Forgets the tasks, the planned records and the counter and reads the files again from where
    // they lie now (a new home in tests).
    void reopen();
    static CalendarStore* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] const QList<ProtoTask>& tasks() const { return m_tasks; }
    [[nodiscard]] QVariantList tasksForViews() const { return forViews(m_tasks); }
    [[nodiscard]] const QList<Item>& records() const { return m_records; }
    [[nodiscard]] QString fileURL() const { return m_file.path(); }
    [[nodiscard]] const TaskFile& file() const { return m_file; }
    [[nodiscard]] const TaskFile& plannedFile() const { return m_plannedFile; }
    [[nodiscard]] int nextID() const { return m_nextID; }
    [[nodiscard]] std::optional<ProtoTask> task(int id) const;

    // Appends a task with a new id (time "—", open), plays Sound.mark, saves and has the writer
    // mirror it; gives the id.
    int addTask(const QString& title, const QDateTime& date, const Voice& owner, const QString& source);
    // A planned meeting or note for a coming day, saved at once; gives its id.
    int addMeeting(const QString& title, const QDateTime& date, const QString& time, const QString& duration);
    int addNote(const QString& title, const QDateTime& date);

    // The stored task's done flag; a task the store does not hold (a demo task) answers its own.
    [[nodiscard]] bool isDone(const ProtoTask& task) const;
    // Done also ends in-progress; saved. An unknown id changes nothing.
    Q_INVOKABLE void setDone(int id, bool done);
    // Refused for a done task (nothing saved); saved otherwise.
    Q_INVOKABLE void setInProgress(int id, bool inProgress);
    // The task on another day, everything else kept; plays Sound.mark, saves, then the writer.
    Q_INVOKABLE void move(int id, const QDateTime& date);
    // The writer first, then every task of that id; saved even when none had it.
    Q_INVOKABLE void remove(int id);

    // Keeps the counter at or above an id handed out before (by a file that is gone, or that other
    // stores remember), so no new task inherits what belonged to an old one.
    void reserveIDs(qint64 highest);

    // The open tasks, with the open demo tasks while demo data is on: the sidebar's count.
    [[nodiscard]] int openCount(bool demo) const;

    static QByteArray encode(const QList<ProtoTask>& tasks);
    // The file's tasks; throws DecodingError on anything but the whole array of valid records.
    static QList<ProtoTask> decode(const QByteArray& bytes);
    // The planned records as their file holds them: {id, kind, date, title, when, duration}.
    static QByteArray encodePlanned(const QList<Item>& records);
    static QList<Item> decodePlanned(const QByteArray& bytes);

Q_SIGNALS:
    void tasksChanged();
    void recordsChanged();

private:
    // Reads the file into the list entry by entry; a damaged file is kept aside and keeps its ids
    // from being reused. True when it was damaged: what was kept is to be written over it.
    template <class T>
    bool restoreList(TaskFile& file, QList<T>& into, T (*from)(const nlohmann::json&), const QString& title,
                     const QString& counted);
    void restore();
    void restorePlanned();
    void save();
    void savePlanned();
    QList<ProtoTask>::iterator find(int id);

    std::optional<QString> m_storageURL;
    QList<Item> m_records;
    QList<ProtoTask> m_tasks;
    int m_nextID = counterStart;
    TaskFile m_file;
    TaskFile m_plannedFile;
};

} // namespace sorvel::proto
