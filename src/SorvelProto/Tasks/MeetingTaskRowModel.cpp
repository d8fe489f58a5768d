/*
 * Derives what the row shows from the shared stores on each read and caches none of it. The item
 * and the text form the key under which the entry and the tick are looked up, so both must be set
 * before the values mean anything. Signals from the stores and from the row's own inputs all end
 * in changed(), which makes the bound properties read again. Edits go the other way: an action
 * passes the key, the current owner and the record's voices to the meeting tasks, and the row then
 * follows their signals. The static functions for the chip, the note and the owners take the entry
 * or the lists as arguments.
 */
#include "SorvelProto/Tasks/MeetingTaskRowModel.h"

#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Design/DateName.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/People/People.h"
#include "SorvelProto/Playback/Sound.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelProto/Summary/SummaryEngine.h"
#include "SorvelProto/Tasks/CalendarStore.h"
#include "SorvelProto/Tasks/TaskChecks.h"
#include "SorvelProto/Tasks/TaskOwner.h"

namespace sorvel::proto {
namespace {

// The longest chip text, in graphemes, that gets the wide tracking.
constexpr int shortChip = 14;

QString dayWords(const QDateTime& day) {
    return DateName::format(day, QStringLiteral("d MMMM")).toUpper();
}

// Spaces and tabs only, as names are compared.
QString withoutBlanks(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t')) ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) --to;
    return text.mid(from, to - from);
}

} // namespace

// A tombstone does not count as being in the calendar, even if it still carries a calendar id.
bool MeetingTaskRowModel::inCalendar(const std::optional<MeetingTasks::Entry>& entry) {
    return entry && entry->calendarID && !entry->removed;
}

// The icon and the text are chosen separately. For the text, a stored due day wins over the
// summary's wording, and that wins over "БЕЗ СРОКА"; the prefix is added only when the task is in
// the calendar and has a day.
MeetingTaskRowModel::Chip MeetingTaskRowModel::chip(const std::optional<MeetingTasks::Entry>& entry,
                                                    const QString& dueText) {
    Chip made;
    const bool placed = inCalendar(entry);
    if (!placed)
        made.icon = QStringLiteral("calendar.badge.plus");
    else if (entry->kind == MeetingTasks::Kind::mine)
        made.icon = QStringLiteral("calendar");
    else if (entry->kind == MeetingTasks::Kind::control)
        made.icon = QStringLiteral("eye");
    else
        made.icon = QStringLiteral("calendar.badge.plus");

    if (placed && entry->due)
        made.text = (entry->kind == MeetingTasks::Kind::control ? QStringLiteral("НА КОНТРОЛЕ · ")
                                                                 : QStringLiteral("В КАЛЕНДАРЕ · ")) +
                    dayWords(*entry->due);
    else if (entry && entry->due)
        made.text = dayWords(*entry->due);
    else if (!dueText.isEmpty())
        made.text = dueText.toUpper();
    else
        made.text = QStringLiteral("БЕЗ СРОКА");
    // Either calendar prefix is 14 graphemes long by itself, so with a day after it the chip gets
    // 0.8, while "БЕЗ СРОКА" with 9 gets 1.2.
    made.tracking = Graphemes::count(made.text) <= shortChip ? 1.2 : 0.8;
    return made;
}

// Explains a day the user did not pick: one taken from speech or one the app set. A day the user
// chose gets no note, nor does a spoken one whose wording is empty.
QString MeetingTaskRowModel::dueNote(const std::optional<MeetingTasks::Entry>& entry, const QString& dueText) {
    if (!inCalendar(entry) || !entry->dueSource) return {};
    if (*entry->dueSource == MeetingTasks::DueSource::spoken && !dueText.isEmpty())
        return QStringLiteral("из слов «") + dueText + QStringLiteral("»");
    if (*entry->dueSource == MeetingTasks::DueSource::app)
        return QStringLiteral("срок не звучал - поставили на ближайший рабочий день");
    return {};
}

QStringList MeetingTaskRowModel::owners(const QList<Turn>& turns,
                                        const std::function<std::optional<QString>(const QUuid&)>& personName,
                                        const QStringList& people, const std::optional<QString>& who) {
    QStringList names{Voice::me().name};
    // Names are compared exactly, and the first place a name takes is the one it keeps.
    const auto append = [&names](const QString& name) {
        if (!names.contains(name)) names.append(name);
    };
    for (const Turn& turn : turns) {
        const std::optional<QString> named = turn.person ? personName(*turn.person) : std::nullopt;
        // A person who is unknown, or whose name is just spaces and tabs, falls back to the name
        // of the turn's voice.
        append(named && !withoutBlanks(*named).isEmpty() ? *named : turn.voice.name);
    }
    for (const QString& person : people) append(person);
    // Index 1 always exists, because the user was put in first. Inserting before the cut matters:
    // with the user and 25 people the list has 27 names after this, and an owner appended at the
    // end would be lost when it shrinks to 18.
    if (who && !who->isEmpty() && !names.contains(*who)) names.insert(1, *who);
    if (names.size() > ownerCap) names.resize(ownerCap);
    return names;
}

// Each source that a shown value is computed from is relayed to changed(): entries, ticks,
// calendar tasks, transcripts and people.
MeetingTaskRowModel::MeetingTaskRowModel(QObject* parent)
    : QObject(parent) {
    connect(&MeetingTasks::shared(), &MeetingTasks::entriesChanged, this, &MeetingTaskRowModel::changed);
    connect(&TaskChecks::shared(), &TaskChecks::markedChanged, this, &MeetingTaskRowModel::changed);
    connect(&CalendarStore::shared(), &CalendarStore::tasksChanged, this, &MeetingTaskRowModel::changed);
    connect(&Library::shared(), &Library::transcriptRevisionChanged, this, &MeetingTaskRowModel::changed);
    connect(&People::shared(), &People::listChanged, this, &MeetingTaskRowModel::changed);
    // The derived properties notify through changed(), not inputChanged(), so without this link a
    // row given another item or text would go on showing the old values.
    connect(this, &MeetingTaskRowModel::inputChanged, this, &MeetingTaskRowModel::changed);
}

// Like the other setters, it returns early on an equal value, so that a binding which writes the
// same value again does not make the whole row recompute.
void MeetingTaskRowModel::setItem(int item) {
    if (m_item == item) return;
    m_item = item;
    Q_EMIT inputChanged();
}

void MeetingTaskRowModel::setMeeting(const QString& meeting) {
    if (m_meeting == meeting) return;
    m_meeting = meeting;
    Q_EMIT inputChanged();
}

void MeetingTaskRowModel::setText(const QString& text) {
    if (m_text == text) return;
    m_text = text;
    Q_EMIT inputChanged();
}

QVariant MeetingTaskRowModel::assigneeForViews() const {
    return m_assignee ? QVariant(*m_assignee) : QVariant();
}

void MeetingTaskRowModel::setAssignee(const QVariant& assignee) {
    // A null or invalid variant means no owner. An empty string is kept as a value of its own,
    // though owners() adds no menu line for it.
    const std::optional<QString> value =
        assignee.isNull() || !assignee.isValid() ? std::nullopt : std::optional<QString>(assignee.toString());
    if (m_assignee == value) return;
    m_assignee = value;
    Q_EMIT inputChanged();
}

void MeetingTaskRowModel::setDueText(const QString& dueText) {
    if (m_dueText == dueText) return;
    m_dueText = dueText;
    Q_EMIT inputChanged();
}

std::optional<MeetingTasks::Entry> MeetingTaskRowModel::entry() const {
    return MeetingTasks::shared().entry(m_item, m_text);
}

// An owner stored in the entry overrides the one the summary named, so the user's choice stands
// while the input property keeps its old value.
std::optional<QString> MeetingTaskRowModel::who() const {
    const auto stored = entry();
    return stored && stored->assignee ? stored->assignee : m_assignee;
}

QList<Voice> MeetingTaskRowModel::voices() const {
    return SummaryEngine::voices(Library::shared().turns(m_item));
}

// Resolves the name to a voice of this record. The owner's name, colour and whether it is the user
// come from that voice, so the name shown can differ from the one stored.
Voice MeetingTaskRowModel::owner() const {
    return TaskOwner::match(who(), voices());
}

// A task with no entry yet is drawn; only a tombstone hides the row.
bool MeetingTaskRowModel::drawn() const {
    const auto stored = entry();
    return !(stored && stored->removed);
}

bool MeetingTaskRowModel::done() const {
    return MeetingTasks::shared().isDone(m_item, m_text);
}

// Control is for watching someone else's open task, so it is not offered for the user's own, for
// one already under control or for one that is ticked off.
bool MeetingTaskRowModel::controlOffered() const {
    const auto stored = entry();
    return !ownerIsUser() && !(stored && stored->kind == MeetingTasks::Kind::control) && !done();
}

QString MeetingTaskRowModel::tickTip() const {
    return done() ? QStringLiteral("Вернуть в работу") : QStringLiteral("Сделано");
}

QString MeetingTaskRowModel::dateTip() const {
    return inCalendar() ? QStringLiteral("Перенести") : QStringLiteral("Поставить срок");
}

QVariantList MeetingTaskRowModel::ownersForViews() const {
    QStringList people;
    for (const Person& person : People::shared().list()) people.append(person.name);
    const QStringList names = owners(
        Library::shared().turns(m_item),
        [](const QUuid& id) -> std::optional<QString> {
            const auto person = People::shared().person(id);
            return person ? std::optional<QString>(person->name) : std::nullopt;
        },
        people, who());
    const Voice current = owner();
    QVariantList out;
    for (const QString& name : names) {
        // The user's line is also checked by id, because the matched voice may carry another name
        // than Voice::me().
        const bool checked = name == current.name || (name == Voice::me().name && current.id == Voice::meID);
        out.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("checked"), checked}});
    }
    return out;
}

QDateTime MeetingTaskRowModel::dueInitial() const {
    const auto stored = entry();
    return stored && stored->due ? *stored->due : Cal::today();
}

// Ignores any stored due day: controlNow() has already used that day if there was one, so the
// panel is needed just for tasks without it.
QDateTime MeetingTaskRowModel::controlInitial() const {
    return MeetingTasks::defaultDay(Cal::today());
}

// The new state is worked out once, before the first write. Asking done() again after that write
// would return the flipped value and send the calendar the opposite state.
void MeetingTaskRowModel::tick() {
    const bool now = !done();
    TaskChecks::shared().set(m_item, m_text, now);
    if (const auto stored = entry(); stored && stored->calendarID) CalendarStore::shared().setDone(*stored->calendarID, now);
    Sound::pause.tap();
}

void MeetingTaskRowModel::chooseOwner(const QString& name) {
    if (name == ownerName()) return;
    // Read before the edit, because the edit may drop the calendar task and the notice depends on
    // the difference. A control task passed to another person gets a new reminder, so it normally
    // shows no notice.
    const bool filed = inCalendar();
    MeetingTasks::shared().setAssignee(m_item, m_text, who(), m_meeting, name, voices());
    Sound::mark.play();
    // Its calendar task went with it, and with that its place in the sidebar's count of tasks:
    // said, so the task does not seem to vanish.
    if (filed && !inCalendar())
        TransientNotice::show(QStringLiteral("Задачу делает %1 · из твоих задач она ушла").arg(name));
}

void MeetingTaskRowModel::pickDue(const QDateTime& day) {
    MeetingTasks::shared().setDue(m_item, m_text, who(), m_meeting, day, voices());
}

// Without a due day it returns before changing or playing anything; the view can then let the user
// pick a day and call pickControl().
bool MeetingTaskRowModel::controlNow() {
    const auto stored = entry();
    if (!stored || !stored->due) return false;
    MeetingTasks::shared().takeControl(m_item, m_text, who(), m_meeting, stored->due, voices());
    Sound::mark.play();
    return true;
}

void MeetingTaskRowModel::pickControl(const QDateTime& day) {
    MeetingTasks::shared().takeControl(m_item, m_text, who(), m_meeting, day, voices());
    Sound::mark.play();
}

// Leaves the row's own inputs as they are; the row disappears because drawn() finds the tombstone
// when it is read again.
void MeetingTaskRowModel::remove() {
    MeetingTasks::shared().remove(m_item, m_text, who());
    Sound::remove.play();
}

} // namespace sorvel::proto
