/*
 * Answers a task row's display questions from its copied task and sends its controls' changes to
 * the calendar store. On the shared store, the methods first look for a meeting entry with the
 * task's id; if there is one, the change also goes through MeetingTasks or TaskChecks. The copy
 * changes only through setTask, so the texts keep showing the old state until a new task is set.
 */
#include "SorvelProto/Tasks/BoardTaskModel.h"

#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Design/DateName.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/Title.h"
#include "SorvelProto/Playback/Sound.h"
#include "SorvelProto/Services/RootStateHooks.h"
#include "SorvelProto/Services/ShellHooks.h"
#include "SorvelProto/Tasks/CalendarStore.h"
#include "SorvelProto/Tasks/MeetingTasks.h"
#include "SorvelProto/Tasks/TaskChecks.h"

namespace sorvel::proto {

BoardTaskModel::BoardTaskModel(QObject* parent)
    : QObject(parent) {
    // hasEntry depends on the meeting entries, so a change there has to refresh the row even when
    // its task stays the same.
    connect(&MeetingTasks::shared(), &MeetingTasks::entriesChanged, this, &BoardTaskModel::changed);
}

void BoardTaskModel::setTask(const QVariantMap& task) {
    // A map that cannot be read as a task leaves the current one in place.
    if (const auto read = ProtoTask::fromViews(task)) setTask(*read);
}

void BoardTaskModel::setTask(const ProtoTask& task) {
    if (m_task == task) return;
    m_task = task;
    Q_EMIT changed();
}

QObject* BoardTaskModel::storeObject() const {
    return &store();
}

void BoardTaskModel::setStore(QObject* store) {
    // Null or an object of another type becomes null here, which puts the row back on the shared
    // calendar.
    auto* calendar = qobject_cast<CalendarStore*>(store);
    if (m_store == calendar) return;
    m_store = calendar;
    Q_EMIT changed();
}

CalendarStore& BoardTaskModel::store() const {
    // m_store is a QPointer, so a store destroyed elsewhere also leads back to the shared one.
    return m_store ? *m_store : CalendarStore::shared();
}

bool BoardTaskModel::onShared() const {
    // Only a row on the shared calendar touches the meeting tasks and the ticks.
    return &store() == &CalendarStore::shared();
}

bool BoardTaskModel::hasEntry() const {
    return onShared() && MeetingTasks::shared().entry(m_task.id).has_value();
}

QString BoardTaskModel::statusText() const {
    if (m_task.done) return QStringLiteral("Выполнено");
    if (m_task.inProgress) return QStringLiteral("В работе");
    return QStringLiteral("К выполнению");
}

QString BoardTaskModel::checkTip() const {
    if (m_task.done) return QStringLiteral("Вернуть к выполнению");
    return own() ? QStringLiteral("Сделано") : QStringLiteral("Проверил - сделано");
}

QString BoardTaskModel::checkLabel() const {
    return m_task.done ? QStringLiteral("Вернуть задачу к выполнению") : QStringLiteral("Отметить задачу выполненной");
}

QString BoardTaskModel::dayText() const {
    return DateName::format(m_task.day, QStringLiteral("d MMMM")).toUpper();
}

QString BoardTaskModel::sourceTitle() const {
    return Title::shown(m_task.source);
}

void BoardTaskModel::toggleDone() {
    // Asks the store, not the row's copy, which may be behind.
    markDone(!store().isDone(m_task));
}

void BoardTaskModel::markDone(bool done) {
    const std::optional<MeetingTasks::Entry> entry =
        onShared() ? MeetingTasks::shared().entry(m_task.id) : std::nullopt;
    if (entry) {
        TaskChecks::shared().set(entry->item, entry->text, done);
        // The entry is read again after the tick is set, so that the calendar ID used is the
        // current one; without an ID there is no calendar task to mark.
        const auto now = MeetingTasks::shared().entry(entry->item, entry->text);
        if (now && now->calendarID) CalendarStore::shared().setDone(*now->calendarID, done);
    } else {
        store().setDone(m_task.id, done);
    }
    Sound::pause.tap();
}

void BoardTaskModel::moveTask(const QDateTime& to) {
    store().move(m_task.id, to);
    // The store moves the task in either case; the entry is told the new day only when one exists.
    if (onShared() && MeetingTasks::shared().entry(m_task.id)) MeetingTasks::shared().moved(m_task.id, to);
}

void BoardTaskModel::moveToday() {
    moveTask(Cal::today());
}

void BoardTaskModel::moveTomorrow() {
    moveTask(Cal::addDays(Cal::today(), 1));
}

void BoardTaskModel::setToDo() {
    markDone(false);
    // Done and in progress are separate flags, and both must be cleared for the task to be back to
    // do.
    store().setInProgress(m_task.id, false);
}

void BoardTaskModel::setInProgress() {
    // A done task first goes back to work, or the store would refuse the change.
    if (m_task.done) markDone(false);
    store().setInProgress(m_task.id, true);
}

void BoardTaskModel::removeTask() {
    const std::optional<MeetingTasks::Entry> entry =
        onShared() ? MeetingTasks::shared().entry(m_task.id) : std::nullopt;
    if (entry) {
        MeetingTasks& tasks = MeetingTasks::shared();
        // The entry is kept and marked removed, not erased. The calendar task is deleted while its
        // ID is still known, then the ID is cleared and the changed copy is written back with
        // update; without that call the edits would stay in this local.
        MeetingTasks::Entry stored = tasks.ensure(entry->item, entry->text, entry->assignee);
        if (stored.calendarID) CalendarStore::shared().remove(*stored.calendarID);
        stored.calendarID.reset();
        stored.kind = MeetingTasks::Kind::none;
        stored.removed = true;
        stored.touched = true;
        tasks.update(stored);
    } else {
        store().remove(m_task.id);
    }
    Sound::remove.play();
}

void BoardTaskModel::openSource() {
    const std::optional<MeetingTasks::Entry> entry =
        onShared() ? MeetingTasks::shared().entry(m_task.id) : std::nullopt;
    if (!entry) return;
    // If the library no longer holds the meeting, the loop ends with nothing opened and no sound.
    for (const Item& item : Library::shared().items()) {
        if (item.id != entry->item) continue;
        // The item's kind picks the list it opens in: notes for a note, recordings for anything
        // else.
        callHook(RootStateHooks::shared().openItem, item.id,
                 item.kind == ItemKind::note ? Filter::notes : Filter::recordings);
        Sound::select.tap();
        return;
    }
}

} // namespace sorvel::proto
