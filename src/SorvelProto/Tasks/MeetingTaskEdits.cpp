// The user's edits of meeting tasks: each changes one entry, keeps the task calendar in step and
// saves. Every edit marks the entry touched, so a rebuilt summary leaves it alone.
#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Tasks/TaskOwner.h"
#include "SorvelProto/Playback/Sound.h"
#include "SorvelProto/Tasks/CalendarStore.h"
#include "SorvelProto/Tasks/MeetingTasks.h"

namespace sorvel::proto {

// The trimmed text and the item together are the key, so adding the same wording twice returns the
// stored entry instead of making a second one. Blank text adds nothing.
std::optional<MeetingTasks::Entry> MeetingTasks::add(qint64 item, const QString& text, const QString& meeting) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    if (auto stored = entry(item, trimmed)) {
        // Brought back as it was: a summary task stays one, a tombstone comes back without a task.
        stored->removed = false;
        update(*stored);
        return stored;
    }
    Entry made;
    made.item = item;
    made.text = trimmed;
    made.assignee = Voice::me().name;
    made.due = defaultDay(Cal::today());
    made.dueSource = DueSource::app;
    // The calendar task is made before the entry is saved, so that the entry is stored with its
    // id.
    made.calendarID = m_calendar.addTask(trimmed, *made.due, Voice::me(), meeting);
    made.kind = Kind::mine;
    made.order = take();
    made.added = true;
    made.touched = true;
    update(made);
    return made;
}

// What happens to the calendar depends on the old kind and on whether the new owner is the user.
// If neither branch below applies, for instance when an unfiled task passes between two other
// people, just the name and the flags change.
void MeetingTasks::setAssignee(qint64 item, const QString& text, const std::optional<QString>& assignee,
                               const QString& meeting, const QString& to, const QList<Voice>& voices) {
    Entry e = ensure(item, text, assignee);
    e.assignee = to;
    e.touched = true;
    e.removed = false;
    const bool toUser = TaskOwner::match(to, voices).id == Voice::meID;
    if (toUser && e.kind != Kind::mine) {
        // The old calendar task, such as a control reminder, goes before the user's own is filed,
        // as an entry has room for one calendar id. A due day already set is kept.
        dropCalendarTask(e);
        if (!e.due) {
            e.due = defaultDay(Cal::today());
            e.dueSource = DueSource::app;
        }
        e.kind = Kind::mine;
        fileOwn(e, meeting);
    } else if (!toUser && e.kind == Kind::mine) {
        dropCalendarTask(e);
        e.kind = Kind::none;
    } else if (!toUser && e.kind == Kind::control) {
        // The reminder carries the new name; the control day stays.
        dropCalendarTask(e);
        fileReminder(e, meeting, e.due.value_or(defaultDay(Cal::today())), voices);
    }
    update(e);
}

void MeetingTasks::takeControl(qint64 item, const QString& text, const std::optional<QString>& assignee,
                               const QString& meeting, const std::optional<QDateTime>& on, const QList<Voice>& voices) {
    Entry e = ensure(item, text, assignee);
    const QDateTime day = controlDay(on, Cal::today());
    dropCalendarTask(e);
    e.due = day;
    // An existing source stays, so a due date that was spoken is still marked as spoken after
    // control is taken.
    if (!e.dueSource) e.dueSource = DueSource::user;
    e.kind = Kind::control;
    e.touched = true;
    e.removed = false;
    fileReminder(e, meeting, day, voices);
    update(e);
}

// A task already in the calendar is moved and keeps its kind, so a control reminder stays one.
// Without a calendar task, one is filed if the owner is the user; for another owner the day is
// stored in the entry alone.
void MeetingTasks::setDue(qint64 item, const QString& text, const std::optional<QString>& assignee,
                          const QString& meeting, const QDateTime& to, const QList<Voice>& voices) {
    Entry e = ensure(item, text, assignee);
    const QDateTime day = Cal::startOfDay(to);
    e.due = day;
    e.dueSource = DueSource::user;
    e.touched = true;
    e.removed = false;
    if (e.calendarID) {
        m_calendar.move(*e.calendarID, day);
    } else if (TaskOwner::match(e.assignee, voices).id == Voice::meID) {
        e.kind = Kind::mine;
        fileOwn(e, meeting);
    }
    update(e);
}

// The entry stays as a tombstone instead of being erased. Its kind goes back to none, so that
// giving the task to the user later files it in the calendar again.
void MeetingTasks::remove(qint64 item, const QString& text, const std::optional<QString>& assignee) {
    Entry e = ensure(item, text, assignee);
    dropCalendarTask(e);
    e.kind = Kind::none;
    e.removed = true;
    e.touched = true;
    update(e);
}

// Starts from the calendar task's id and writes the entry alone; unlike setDue() it does not call
// the calendar's move. An id that belongs to no entry is ignored.
void MeetingTasks::moved(int calendarID, const QDateTime& to) {
    std::optional<Entry> e = entry(calendarID);
    if (!e) return;
    e->due = Cal::startOfDay(to);
    e->dueSource = DueSource::user;
    e->touched = true;
    update(*e);
}

// False means the text was blank. The sound also plays when an existing entry was brought back.
bool MeetingTasks::addByHand(qint64 item, const QString& text, const QString& meeting) {
    if (!add(item, text, meeting)) return false;
    Sound::mark.play();
    return true;
}

} // namespace sorvel::proto
