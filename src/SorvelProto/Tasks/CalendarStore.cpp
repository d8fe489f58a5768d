#include "SorvelProto/Tasks/CalendarStore.h"

#include "SorvelProto/Playback/Sound.h"
#include "SorvelProto/Tasks/CalendarWriterHooks.h"
#include "SorvelProto/Tasks/MeetingTasks.h"
#include "SorvelProto/Tasks/TaskJson.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <algorithm>

namespace sorvel::proto {

using Json = nlohmann::json;

CalendarWriterHooks& CalendarWriterHooks::shared() {
    static CalendarWriterHooks hooks;
    return hooks;
}

namespace {
TaskFile tasksFileAt(const std::optional<QString>& storageURL) {
    return TaskFile(storageURL.value_or(CalendarStore::fileName), QString(), QStringLiteral("задачи: "));
}
TaskFile plannedFileAt(const std::optional<QString>& storageURL) {
    return TaskFile(storageURL ? QFileInfo(*storageURL).dir().filePath(CalendarStore::plannedFileName)
                               : CalendarStore::plannedFileName,
                    QString(), QStringLiteral("планы: "));
}
} // namespace

CalendarStore::CalendarStore(std::optional<QString> storageURL, QObject* parent)
    : QObject(parent)
    , m_storageURL(std::move(storageURL))
    , m_file(tasksFileAt(m_storageURL))
    , m_plannedFile(plannedFileAt(m_storageURL)) {
    restore();
    restorePlanned();
}

void CalendarStore::reopen() {
    m_tasks.clear();
    m_records.clear();
    m_nextID = counterStart;
    m_file = tasksFileAt(m_storageURL);
    m_plannedFile = plannedFileAt(m_storageURL);
    restore();
    restorePlanned();
    if (this == &shared()) reserveIDs(MeetingTasks::highestCalendarID());
    Q_EMIT tasksChanged();
    Q_EMIT recordsChanged();
}

CalendarStore& CalendarStore::shared() {
    static CalendarStore* store = [] {
        auto* made = new CalendarStore(std::nullopt);
        // Read from the meeting tasks' file itself: the store of meeting tasks files into this one.
        made->reserveIDs(MeetingTasks::highestCalendarID());
        return made;
    }();
    return *store;
}

CalendarStore* CalendarStore::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QByteArray CalendarStore::encode(const QList<ProtoTask>& tasks) {
    Json array = Json::array();
    for (const ProtoTask& task : tasks)
        array.push_back({{"id", task.id},
                         {"title", task.title},
                         {"day", TaskJson::date(task.day)},
                         {"time", task.time},
                         {"source", task.source},
                         {"ownerID", task.owner.id},
                         {"ownerName", task.owner.name},
                         {"done", task.done},
                         {"inProgress", task.inProgress}});
    return TaskJson::pretty(array);
}

namespace {

// One stored task; throws DecodingError on a record it cannot take.
ProtoTask taskFrom(const Json& stored) {
    ProtoTask task;
    task.id = json::field<int>(stored, "id");
    task.title = json::field<QString>(stored, "title");
    task.day = TaskJson::date(stored, "day");
    task.time = json::field<QString>(stored, "time");
    task.source = json::field<QString>(stored, "source");
    // The colour is not stored: white at half opacity.
    task.owner = {json::field<int>(stored, "ownerID"), json::field<QString>(stored, "ownerName"), Voice::shade(0.5)};
    task.done = json::field<bool>(stored, "done");
    task.inProgress = !task.done && json::optionalField<bool>(stored, "inProgress").value_or(false);
    return task;
}

Item plannedFrom(const Json& stored) {
    Item record;
    record.id = json::field<int>(stored, "id");
    const QString kind = json::field<QString>(stored, "kind");
    if (kind != QLatin1String("note") && kind != QLatin1String("recording"))
        throw DecodingError(DecodingError::Kind::dataCorrupted, {QStringLiteral("kind")},
                            QStringLiteral("Unknown planned kind"));
    record.kind = kind == QLatin1String("note") ? ItemKind::note : ItemKind::recording;
    record.date = TaskJson::date(stored, "date");
    record.title = json::field<QString>(stored, "title");
    record.when = json::field<QString>(stored, "when");
    record.duration = json::field<QString>(stored, "duration");
    // A planned meeting is the user's own, as when it was added.
    if (record.kind == ItemKind::recording) record.shares = {Share{QUuid::createUuid(), Voice::me(), 100.0}};
    record.badge = ItemBadge::none();
    return record;
}

template <class T>
QList<T> wholeList(const QByteArray& bytes, T (*from)(const Json&)) {
    const Json array = TaskJson::parse(bytes);
    if (!array.is_array())
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, QStringLiteral("Expected an array"));
    QList<T> out;
    for (const Json& stored : array) out.append(from(stored));
    return out;
}

} // namespace

QList<ProtoTask> CalendarStore::decode(const QByteArray& bytes) {
    return wholeList(bytes, &taskFrom);
}

template <class T>
bool CalendarStore::restoreList(TaskFile& file, QList<T>& into, T (*from)(const Json&), const QString& title,
                                const QString& counted) {
    const std::optional<QByteArray> bytes = file.read();
    if (!bytes) return false;
    // Written pretty: each record's "{" on a line of its own, two spaces in.
    const bool damaged = file.decode(*bytes, false, {"\n  {", 3}, from, into, title, counted);
    // The damaged file's ids were handed out: none of them is given again.
    if (damaged) reserveIDs(TaskFile::highestNumber(*bytes, "id"));
    // The next id is above every stored one, by one more than the largest.
    for (const T& one : into) reserveIDs(qint64(one.id) + 1);
    return damaged;
}

void CalendarStore::restore() {
    if (restoreList(m_file, m_tasks, &taskFrom, QStringLiteral("Задачи были повреждены"), QStringLiteral("задач: %1")))
        save();
}

QByteArray CalendarStore::encodePlanned(const QList<Item>& records) {
    Json array = Json::array();
    for (const Item& record : records)
        array.push_back({{"id", record.id},
                         {"kind", record.kind == ItemKind::note ? "note" : "recording"},
                         {"date", TaskJson::date(record.date)},
                         {"title", record.title},
                         {"when", record.when},
                         {"duration", record.duration}});
    return TaskJson::pretty(array);
}

QList<Item> CalendarStore::decodePlanned(const QByteArray& bytes) {
    return wholeList(bytes, &plannedFrom);
}

void CalendarStore::restorePlanned() {
    if (restoreList(m_plannedFile, m_records, &plannedFrom, QStringLiteral("Запланированные записи были повреждены"),
                    QStringLiteral("записей: %1")))
        savePlanned();
}

void CalendarStore::savePlanned() {
    m_plannedFile.write(encodePlanned(m_records));
}

void CalendarStore::reserveIDs(qint64 highest) {
    if (highest > m_nextID) m_nextID = int(std::min<qint64>(highest, std::numeric_limits<int>::max() - 1));
}

void CalendarStore::save() {
    m_file.write(encode(m_tasks));
}

QList<ProtoTask>::iterator CalendarStore::find(int id) {
    return std::find_if(m_tasks.begin(), m_tasks.end(), [id](const ProtoTask& task) { return task.id == id; });
}

std::optional<ProtoTask> CalendarStore::task(int id) const {
    for (const ProtoTask& task : m_tasks)
        if (task.id == id) return task;
    return std::nullopt;
}

int CalendarStore::addTask(const QString& title, const QDateTime& date, const Voice& owner, const QString& source) {
    const int id = ++m_nextID;
    m_tasks.append({id, title, date, QStringLiteral("—"), source, owner, false, false});
    Sound::mark.play();
    save();
    Q_EMIT tasksChanged();
    if (const auto& place = CalendarWriterHooks::shared().place) place(id, title, date, source);
    return id;
}

int CalendarStore::addMeeting(const QString& title, const QDateTime& date, const QString& time,
                              const QString& duration) {
    const int id = ++m_nextID;
    Item planned;
    planned.id = id;
    planned.kind = ItemKind::recording;
    planned.date = date;
    planned.title = title;
    planned.when = time;
    planned.duration = duration;
    planned.shares = {Share{QUuid::createUuid(), Voice::me(), 100.0}};
    planned.badge = ItemBadge::none();
    m_records.append(planned);
    savePlanned();
    Sound::recordStart.play();
    Q_EMIT recordsChanged();
    return id;
}

int CalendarStore::addNote(const QString& title, const QDateTime& date) {
    const int id = ++m_nextID;
    Item planned;
    planned.id = id;
    planned.kind = ItemKind::note;
    planned.date = date;
    planned.title = title;
    planned.when = QStringLiteral("сейчас");
    planned.badge = ItemBadge::none();
    m_records.append(planned);
    savePlanned();
    Sound::expand.play();
    Q_EMIT recordsChanged();
    return id;
}

bool CalendarStore::isDone(const ProtoTask& task) const {
    for (const ProtoTask& stored : m_tasks)
        if (stored.id == task.id) return stored.done;
    return task.done;
}

void CalendarStore::setDone(int id, bool done) {
    const auto found = find(id);
    if (found == m_tasks.end()) return;
    found->done = done;
    if (done) found->inProgress = false;
    save();
    Q_EMIT tasksChanged();
}

void CalendarStore::setInProgress(int id, bool inProgress) {
    const auto found = find(id);
    if (found == m_tasks.end() || found->done) return;
    found->inProgress = inProgress;
    save();
    Q_EMIT tasksChanged();
}

void CalendarStore::move(int id, const QDateTime& date) {
    const auto found = find(id);
    if (found == m_tasks.end()) return;
    found->day = date;
    const ProtoTask moved = *found;
    Sound::mark.play();
    save();
    Q_EMIT tasksChanged();
    if (const auto& writerMove = CalendarWriterHooks::shared().move)
        writerMove(id, moved.title, moved.day, moved.source);
}

void CalendarStore::remove(int id) {
    if (const auto& writerRemove = CalendarWriterHooks::shared().remove) writerRemove(id);
    m_tasks.removeIf([id](const ProtoTask& task) { return task.id == id; });
    save();
    Q_EMIT tasksChanged();
}

int CalendarStore::openCount(bool demo) const {
    const auto open = [](const QList<ProtoTask>& tasks) {
        return int(std::count_if(tasks.begin(), tasks.end(), [](const ProtoTask& task) { return !task.done; }));
    };
    return open(m_tasks) + (demo ? open(TaskData::tasks()) : 0);
}

} // namespace sorvel::proto
