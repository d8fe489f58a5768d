/*
 * Gathers what the shared library, the meeting tasks and the calendar hold about one person, and
 * words it as short lines. build finds the person's records through their voice clusters, orders
 * the matching items newest first, sorts open tasks into two lists and takes the decisions from
 * the newest meeting's summary; lines then only formats that result. recentPeople stands apart and
 * ranks people by their newest record. No result is cached, so each build reads the stores again.
 */
#include "Agent/PersonDossier.h"

#include "Agent/AgentTools.h"
#include "Design/Cal.h"
#include "Library/Library.h"
#include "Library/Title.h"
#include "People/People.h"
#include "People/SpeakerRoster.h"
#include "Tasks/CalendarStore.h"
#include "Tasks/MeetingTasks.h"

#include <QSet>

namespace sorvel::proto {
namespace {

// Gives nullopt when the linked calendar task is done, which keeps the entry out of the dossier. A
// calendarID that matches no calendar task leaves the entry open.
std::optional<PersonDossier::Task> taskOf(const MeetingTasks::Entry& entry, const QList<Item>& items,
                                          const QDateTime& today) {
    if (entry.calendarID)
        for (const ProtoTask& task : CalendarStore::shared().tasks())
            if (task.id == *entry.calendarID) {
                if (task.done) return std::nullopt;
                break;
            }
    PersonDossier::Task task;
    task.text = entry.text;
    task.item = entry.item;
    task.day = entry.due;
    // today is the start of the day, so a task due today at 00:00 is not late, while one due
    // yesterday at 23:59 is.
    task.late = entry.due && *entry.due < today;
    const QString missing = QLatin1Char('#') + QString::number(entry.item);
    task.when = missing;
    task.meeting = missing;
    for (const Item& item : items)
        if (item.id == entry.item) {
            task.when = SpeakerRoster::day(item.date);
            task.meeting = QStringLiteral("«") + Title::shortTitle(item.title) + QStringLiteral("» от ") + task.when;
            break;
        }
    return task;
}

void sortByDue(QList<PersonDossier::Task>& tasks) {
    std::stable_sort(tasks.begin(), tasks.end(), [](const PersonDossier::Task& a, const PersonDossier::Task& b) {
        // Undated tasks go last. Testing a.day first also makes two undated tasks compare as equal
        // and keeps both dereferences below on filled values.
        if (!a.day) return false;
        return !b.day || *a.day < *b.day;
    });
}

} // namespace

PersonDossier PersonDossier::build(const Person& person) {
    const Library& library = Library::shared();
    QSet<int> records;
    // A set, because one record can hold several clusters of the same person and must count once.
    for (const auto& [record, voice] : library.clusters(person.id)) records.insert(record);
    const QList<Item> items = library.items();
    QList<Item> met;
    for (const Item& item : items)
        if (records.contains(item.id)) met.append(item);
    std::stable_sort(met.begin(), met.end(), [](const Item& a, const Item& b) { return a.date > b.date; });
    PersonDossier dossier;
    dossier.meetings = met.size();
    if (!met.isEmpty()) {
        dossier.lastDate = met.first().date;
        dossier.lastItem = met.first().id;
    }
    const QDateTime today = Cal::startOfDay(Cal::clock()());
    for (const MeetingTasks::Entry& entry : MeetingTasks::shared().entries()) {
        if (entry.removed) continue;
        QList<Task>* list = nullptr;
        // The user's own tasks are picked by meeting, the other person's by assignee name alone,
        // so a control task from a meeting without them still counts.
        if (entry.kind == MeetingTasks::Kind::mine && records.contains(int(entry.item))) list = &dossier.mine;
        else if (entry.kind == MeetingTasks::Kind::control && entry.assignee &&
                 entry.assignee->compare(person.name, Qt::CaseInsensitive) == 0)
            list = &dossier.theirs;
        if (!list) continue;
        if (auto task = taskOf(entry, items, today)) list->append(std::move(*task));
    }
    sortByDue(dossier.theirs);
    sortByDue(dossier.mine);
    // Without a meeting or without a summary of the newest one, decided and unresolved stay empty.
    if (dossier.lastItem)
        if (const auto digest = library.summary(*dossier.lastItem)) {
            dossier.decided = digest->decisions;
            for (const QString& point : digest->points)
                if (point.startsWith(QStringLiteral("Не решили"))) dossier.unresolved.append(point);
        }
    return dossier;
}

QList<Agent::Line> PersonDossier::lines(const QDateTime& today) const {
    QList<Agent::Line> lines;
    // task.late was settled in build; today only serves to word the date here.
    const auto due = [&](const Task& task) {
        if (!task.day) return QString();
        return (task.late ? QStringLiteral(" · срок был ") : QStringLiteral(" · срок ")) + AgentTools::dayLabel(*task.day, today);
    };
    for (const Task& task : theirs.mid(0, 2))
        lines.append({QUuid::createUuid(), QStringLiteral("Его задача по разбору ") + task.when + QStringLiteral(": ") + task.text + due(task), task.late});
    for (const Task& task : mine.mid(0, 2))
        lines.append({QUuid::createUuid(), QStringLiteral("Твоя задача по разбору ") + task.when + QStringLiteral(": ") + task.text + due(task), task.late});
    if (!unresolved.isEmpty()) lines.append({QUuid::createUuid(), unresolved.first(), true});
    // Two of theirs, two of the user's and one unresolved point make five lines and leave no room
    // for the decision. With four lines it still fits as the fifth.
    if (lines.size() > 4) return lines;
    if (!decided.isEmpty()) lines.append({QUuid::createUuid(), QStringLiteral("Прошлый раз решили: ") + decided.first(), false});
    if (lines.isEmpty())
        lines.append({QUuid::createUuid(),
                      meetings > 0 ? QStringLiteral("Открытых задач по разборам нет") : QStringLiteral("Первая встреча в записях"),
                      false});
    return lines;
}

QList<Person> PersonDossier::recentPeople(int limit) {
    const Library& library = Library::shared();
    const QList<Item> items = library.items();
    QList<std::pair<Person, QDateTime>> met;
    for (const Person& person : People::shared().list()) {
        if (person.name == Voice::me().name) continue;
        // Stays empty when none of the person's records is among the library's items, and such a
        // person is left out.
        std::optional<QDateTime> last;
        for (const auto& [record, voice] : library.clusters(person.id))
            for (const Item& item : items)
                if (item.id == record) {
                    if (!last || item.date > *last) last = item.date;
                    break;
                }
        if (last) met.append({person, *last});
    }
    std::stable_sort(met.begin(), met.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QList<Person> people;
    // mid takes a length of -1 as "all the rest", so a negative limit is raised to 0 and gives an
    // empty list.
    for (const auto& [person, date] : met.mid(0, std::max(0, limit))) people.append(person);
    return people;
}

} // namespace sorvel::proto
