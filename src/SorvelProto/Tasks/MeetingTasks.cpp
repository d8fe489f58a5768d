#include "SorvelProto/Tasks/MeetingTasks.h"

#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Tasks/TaskOwner.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Tasks/CalendarStore.h"
#include "SorvelProto/Tasks/TaskChecks.h"
#include "SorvelProto/Tasks/TaskJson.h"

#include "SorvelStorage/FileBounds.h"

#include <QJSEngine>
#include <QSet>
#include <algorithm>

namespace sorvel::proto {

using Json = nlohmann::json;

QString MeetingTasks::Entry::id() const {
    return key(item, text);
}

MeetingTasks::MeetingTasks(CalendarStore& calendar, TaskChecks& checks, QObject* parent)
    : QObject(parent)
    , m_calendar(calendar)
    , m_checks(checks)
    , m_file(fileName, pathVariable, QStringLiteral("задачи со встреч: ")) {
    restore();
}

MeetingTasks& MeetingTasks::shared() {
    static MeetingTasks* tasks = new MeetingTasks(CalendarStore::shared(), TaskChecks::shared());
    return *tasks;
}

void MeetingTasks::reopen() {
    m_entries.clear();
    m_nextOrder = 1;
    m_file = TaskFile(fileName, pathVariable, QStringLiteral("задачи со встреч: "));
    restore();
    changed();
}

MeetingTasks* MeetingTasks::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QString MeetingTasks::key(qint64 item, const QString& text) {
    return taskKey(item, text);
}

QString MeetingTasks::kindName(Kind kind) {
    switch (kind) {
    case Kind::mine: return QStringLiteral("mine");
    case Kind::control: return QStringLiteral("control");
    case Kind::none: return QStringLiteral("none");
    }
    return {};
}

std::optional<MeetingTasks::Kind> MeetingTasks::kindNamed(const QString& name) {
    for (const Kind kind : {Kind::mine, Kind::control, Kind::none})
        if (kindName(kind) == name) return kind;
    return std::nullopt;
}

QString MeetingTasks::dueSourceName(DueSource source) {
    switch (source) {
    case DueSource::spoken: return QStringLiteral("spoken");
    case DueSource::app: return QStringLiteral("app");
    case DueSource::user: return QStringLiteral("user");
    }
    return {};
}

std::optional<MeetingTasks::DueSource> MeetingTasks::dueSourceNamed(const QString& name) {
    for (const DueSource source : {DueSource::spoken, DueSource::app, DueSource::user})
        if (dueSourceName(source) == name) return source;
    return std::nullopt;
}

// ---- Day rules ----

QDateTime MeetingTasks::defaultDay(const QDateTime& after) {
    QDateTime day = Cal::addDays(after, 1);
    while (Cal::isWeekend(day)) day = Cal::addDays(day, 1);
    return day;
}

QDateTime MeetingTasks::controlDay(const std::optional<QDateTime>& wished, const QDateTime& today) {
    if (wished && Cal::startOfDay(*wished) >= today) return Cal::startOfDay(*wished);
    QDateTime day = today;
    while (Cal::isWeekend(day)) day = Cal::addDays(day, 1);
    return day;
}

QString MeetingTasks::controlTitle(const QString& text, const std::optional<QString>& who) {
    // Spaces and tabs only: a line break at either end stays inside the parentheses.
    QString name = who.value_or(QString());
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype from = 0, to = name.size();
    while (from < to && blank(name[from])) ++from;
    while (to > from && blank(name[to - 1])) --to;
    name = name.mid(from, to - from);
    if (name.isEmpty()) return QStringLiteral("Проверить: ") + text;
    return QStringLiteral("Проверить: ") + text + QStringLiteral(" (") + name + QLatin1Char(')');
}

// ---- The file ----

QString MeetingTasks::filePath() {
    return TaskFile(fileName, pathVariable, {}).path();
}

qint64 MeetingTasks::highestCalendarID() {
    const FileBounds::Read read = FileBounds::read(filePath(), FileBounds::Holds::tasks);
    return read.isRead() ? TaskFile::highestNumber(read.bytes, "calendarID") : 0;
}

QByteArray MeetingTasks::encode(const QList<Entry>& entries) {
    Json array = Json::array();
    for (const Entry& entry : entries) {
        Json object{{"added", entry.added},     {"item", entry.item},       {"kind", kindName(entry.kind)},
                    {"order", entry.order},     {"removed", entry.removed}, {"text", entry.text},
                    {"touched", entry.touched}};
        json::putOptional(object, "assignee", entry.assignee);
        json::putOptional(object, "calendarID", entry.calendarID);
        if (entry.due) object["due"] = TaskJson::date(*entry.due);
        if (entry.dueSource) object["dueSource"] = dueSourceName(*entry.dueSource);
        array.push_back(std::move(object));
    }
    return TaskJson::pretty(array);
}

MeetingTasks::Entry MeetingTasks::entryFrom(const nlohmann::json& object) {
    const auto named = [](const auto& value, const char* key) {
        if (!value)
            throw DecodingError(DecodingError::Kind::dataCorrupted, {QLatin1String(key)},
                                QStringLiteral("Cannot initialize from invalid String value"));
        return *value;
    };
    Entry entry;
    entry.item = json::field<qint64>(object, "item");
    entry.text = json::field<QString>(object, "text");
    entry.assignee = json::optionalField<QString>(object, "assignee");
    if (json::optionalField<QString>(object, "due")) entry.due = TaskJson::date(object, "due");
    if (const auto source = json::optionalField<QString>(object, "dueSource"))
        entry.dueSource = named(dueSourceNamed(*source), "dueSource");
    entry.calendarID = json::optionalField<int>(object, "calendarID");
    entry.kind = named(kindNamed(json::field<QString>(object, "kind")), "kind");
    entry.order = json::field<int>(object, "order");
    entry.removed = json::field<bool>(object, "removed");
    entry.added = json::field<bool>(object, "added");
    entry.touched = json::field<bool>(object, "touched");
    return entry;
}

QList<MeetingTasks::Entry> MeetingTasks::decode(const QByteArray& bytes) {
    const Json array = TaskJson::parse(bytes);
    if (!array.is_array())
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, QStringLiteral("Expected an array"));
    QList<Entry> entries;
    for (const Json& object : array) entries.append(entryFrom(object));
    return entries;
}

void MeetingTasks::restore() {
    const std::optional<QByteArray> bytes = m_file.read();
    if (!bytes) return;
    QList<Entry> read;
    // Written pretty: each entry's "{" on a line of its own, two spaces in.
    const bool damaged = m_file.decode(*bytes, false, {"\n  {", 3}, &MeetingTasks::entryFrom, read,
                                       QStringLiteral("Задачи со встреч были повреждены"), QStringLiteral("задач: %1"));
    int highest = 0;
    for (const Entry& entry : read) {
        // The later of two entries with the same key wins.
        m_entries.insert(entry.id(), entry);
        highest = std::max(highest, entry.order);
    }
    m_nextOrder = highest + 1;
    if (damaged) save();
}

QList<MeetingTasks::Entry> MeetingTasks::sorted() const {
    QList<Entry> all(m_entries.begin(), m_entries.end());
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    return all;
}

void MeetingTasks::save() {
    m_file.write(encode(sorted()));
}

void MeetingTasks::changed() {
    ++m_revision;
    Q_EMIT entriesChanged();
}

// ---- Queries ----

std::optional<MeetingTasks::Entry> MeetingTasks::entry(qint64 item, const QString& text) const {
    const auto found = m_entries.constFind(key(item, text));
    if (found == m_entries.constEnd()) return std::nullopt;
    return *found;
}

std::optional<MeetingTasks::Entry> MeetingTasks::entry(int calendarID) const {
    for (const Entry& entry : m_entries)
        if (entry.calendarID == calendarID && !entry.removed) return entry;
    return std::nullopt;
}

QList<MeetingTasks::Entry> MeetingTasks::added(qint64 item) const {
    QList<Entry> found;
    for (const Entry& entry : sorted())
        if (entry.item == item && entry.added && !entry.removed) found.append(entry);
    return found;
}

bool MeetingTasks::isDone(qint64 item, const QString& text) const {
    if (const auto stored = entry(item, text); stored && stored->calendarID)
        if (const auto task = m_calendar.task(*stored->calendarID)) return task->done;
    return m_checks.isMarked(item, text);
}

// ---- Inner steps ----

MeetingTasks::Entry MeetingTasks::ensure(qint64 item, const QString& text, const std::optional<QString>& assignee) {
    if (const auto stored = entry(item, text)) return *stored;
    Entry made;
    made.item = item;
    made.text = text;
    made.assignee = assignee;
    made.order = take();
    m_entries.insert(made.id(), made);
    return made;
}

void MeetingTasks::update(const Entry& entry) {
    m_entries.insert(entry.id(), entry);
    save();
    changed();
}

void MeetingTasks::fileOwn(Entry& entry, const QString& meeting) {
    entry.calendarID = m_calendar.addTask(entry.text, *entry.due, Voice::me(), meeting);
}

void MeetingTasks::fileReminder(Entry& entry, const QString& meeting, const QDateTime& day,
                                const QList<Voice>& voices) {
    const Voice owner = TaskOwner::match(entry.assignee, voices);
    entry.calendarID = m_calendar.addTask(controlTitle(entry.text, entry.assignee), day, owner, meeting);
}

void MeetingTasks::dropCalendarTask(Entry& entry) {
    if (entry.calendarID) m_calendar.remove(*entry.calendarID);
    entry.calendarID.reset();
}

// ---- A built summary ----

void MeetingTasks::absorb(qint64 item, const QString& meeting, const QList<Action>& actions,
                          const std::map<QString, QDateTime>& dueDates, const QList<Voice>& voices) {
    QSet<QString> keys;
    for (const Action& action : actions) keys.insert(key(item, action.first));

    // The earlier summary's items this one lost go, unless the user had a hand in them.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->item == item && !it->added && !it->touched && !keys.contains(it.key())) {
            if (it->calendarID) m_calendar.remove(*it->calendarID);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }

    int filed = 0;
    for (const Action& action : actions) {
        const QString k = key(item, action.first);
        if (m_entries.contains(k)) continue;
        Entry entry;
        entry.item = item;
        entry.text = action.first;
        entry.assignee = action.second;
        entry.order = take();
        if (const auto spoken = dueDates.find(action.first); spoken != dueDates.end()) {
            entry.due = Cal::startOfDay(spoken->second);
            entry.dueSource = DueSource::spoken;
        }
        if (TaskOwner::match(action.second, voices).id == Voice::meID) {
            if (!entry.due) {
                entry.due = defaultDay(Cal::today());
                entry.dueSource = DueSource::app;
            }
            entry.kind = Kind::mine;
            fileOwn(entry, meeting);
            ++filed;
        }
        m_entries.insert(k, entry);
    }
    save();
    changed();
    Trace::write(Trace::Kind::state, QStringLiteral("задачи со встречи: всего %1, в календарь поставлено %2")
                                         .arg(actions.size())
                                         .arg(filed));
}

} // namespace sorvel::proto
