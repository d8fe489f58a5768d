/*
 * Turns the library's recordings into occurrences, gathers these into groups one at a time, and
 * condenses each group that met on enough days into a series. Control runs from occurrences()
 * through series(), which uses fits() to place a recording and make() to summarise a group;
 * expected() and line() then work on the finished series. No state is kept between calls, and
 * times are read in the local zone, so a change of zone can move a recording to another weekday or
 * group.
 */
#include "SorvelProto/Tasks/MeetingRhythm.h"

#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/People/People.h"
#include "SorvelProto/People/Projects.h"

#include <algorithm>
#include <map>

namespace sorvel::proto {

// Sorts a copy as numbers, so the id does not depend on the order of items: weekday 1, minute 615
// and items 12, 9, 4 give "1-615-4,9,12". A recording that joins the series changes the id.
QString MeetingRhythm::Series::id() const {
    QList<int> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    QStringList ids;
    for (const int item : sorted) ids.append(QString::number(item));
    return QString::number(weekday) + QLatin1Char('-') + QString::number(minuteOfDay) + QLatin1Char('-') +
           ids.join(QLatin1Char(','));
}

QList<MeetingRhythm::Occurrence> MeetingRhythm::occurrences() {
    Library& library = Library::shared();
    const People& people = People::shared();
    QList<Occurrence> found;
    for (const Item& item : library.items()) {
        if (item.kind != ItemKind::recording) continue;
        Occurrence occurrence{item.id, item.date, {}, Projects::shared().project(item.id)};
        for (const auto& [voice, person] : library.speakerTable(item.id)) {
            // The user is no participant of their own meetings.
            const auto known = people.person(person);
            // The user is recognised by name, not by id. A person id that People cannot resolve
            // gets past this test and still counts as a participant.
            if (known && known->name == Voice::me().name) continue;
            occurrence.people.insert(person);
        }
        found.append(occurrence);
    }
    return found;
}

// An invalid time counts as 0, the same as midnight.
int MeetingRhythm::minuteOfDay(const QDateTime& date) {
    const QTime time = date.toLocalTime().time();
    return time.isValid() ? time.hour() * 60 + time.minute() : 0;
}

// Takes the list by value because it sorts it. For 600, 610, 620, 630 the index is 4 / 2 = 2, so
// the result is 620 and not an average.
int MeetingRhythm::median(QList<int> values) {
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

int MeetingRhythm::days(const QList<Occurrence>& occurrences) {
    QSet<QDateTime> starts;
    for (const Occurrence& occurrence : occurrences) starts.insert(Cal::startOfDay(occurrence.date));
    return int(starts.size());
}

int MeetingRhythm::weekday(const QDateTime& date) {
    return date.toLocalTime().date().dayOfWeek();
}

// The weekday of the first member stands for the whole group, since each later member had to match
// it to get in. The minutes are compared without wrapping at midnight.
bool MeetingRhythm::fits(const Occurrence& occurrence, const QList<Occurrence>& group) {
    if (group.isEmpty()) return false;
    if (weekday(occurrence.date) != weekday(group.first().date)) return false;
    QList<int> minutes;
    for (const Occurrence& member : group) minutes.append(minuteOfDay(member.date));
    if (std::abs(minuteOfDay(occurrence.date) - median(minutes)) > 20) return false;
    QSet<QUuid> everyone;
    for (const Occurrence& member : group) everyone.unite(member.people);
    // A group without known people takes only recordings without known people. These two returns
    // also keep the divisor below from being zero.
    if (everyone.isEmpty()) return occurrence.people.isEmpty();
    if (occurrence.people.isEmpty()) return false;
    const qsizetype shared = QSet<QUuid>(everyone).intersect(occurrence.people).size();
    // Divides by the smaller set, so a small meeting can match a large group: a group of A, B, C,
    // D and a recording with A, E share one person, 1 / min(4, 2) = 0.5, which is just enough.
    return double(shared) / double(std::min(everyone.size(), occurrence.people.size())) >= 0.5;
}

// The group must not be empty, as the newest occurrence is read without a check; series() passes
// groups of three days or more.
MeetingRhythm::Series MeetingRhythm::make(const QList<Occurrence>& group) {
    Series made;
    made.count = days(group);
    std::map<QUuid, int> presence;
    std::map<QString, int> projects;
    QList<int> minutes;
    for (const Occurrence& occurrence : group) {
        for (const QUuid& person : occurrence.people) ++presence[person];
        if (occurrence.project && !occurrence.project->isEmpty()) ++projects[*occurrence.project];
        minutes.append(minuteOfDay(occurrence.date));
    }
    // Presence is counted per recording but measured against days: with 3 days the bar is 1.5, so
    // a person needs two recordings.
    for (const auto& [person, times] : presence)
        if (double(times) >= double(made.count) / 2) made.regulars.insert(person);
    int most = 0;
    // The strict comparison settles a tie for the first project in the map's string order, so the
    // result does not depend on the order of the recordings.
    for (const auto& [project, times] : projects)
        if (times > most) {
            most = times;
            made.project = project;
        }
    QList<Occurrence> newest = group;
    std::stable_sort(newest.begin(), newest.end(),
                     [](const Occurrence& a, const Occurrence& b) { return a.date > b.date; });
    made.lastDate = newest.first().date;
    made.weekday = weekday(made.lastDate);
    for (const Occurrence& occurrence : newest) made.items.append(occurrence.item);
    made.minuteOfDay = median(minutes);
    return made;
}

// Goes from oldest to newest and puts each occurrence into the first group that fits, never moving
// it afterwards. The median shifts as a group grows: after 10:00 and 10:15 it is 10:15, so 10:30
// still fits although it is 30 minutes from the first. Another input order could therefore form
// other groups.
QList<MeetingRhythm::Series> MeetingRhythm::series(const QList<Occurrence>& occurrences) {
    QList<Occurrence> oldest = occurrences;
    std::stable_sort(oldest.begin(), oldest.end(),
                     [](const Occurrence& a, const Occurrence& b) { return a.date < b.date; });
    QList<QList<Occurrence>> groups;
    for (const Occurrence& occurrence : oldest) {
        const auto home = std::find_if(groups.begin(), groups.end(),
                                       [&](const QList<Occurrence>& group) { return fits(occurrence, group); });
        if (home != groups.end())
            home->append(occurrence);
        else
            groups.append({occurrence});
    }
    QList<Series> found;
    for (const QList<Occurrence>& group : groups)
        if (days(group) > 2) found.append(make(group));
    std::stable_sort(found.begin(), found.end(), [](const Series& a, const Series& b) { return a.lastDate > b.lastDate; });
    return found;
}

QList<MeetingRhythm::Series> MeetingRhythm::expected(const QDateTime& on, const QList<Series>& series) {
    const int day = weekday(on);
    QList<Series> found;
    for (const Series& one : series)
        if (one.weekday == day) found.append(one);
    // The stable sort leaves series with equal starts in the order they were passed in.
    std::stable_sort(found.begin(), found.end(),
                     [](const Series& a, const Series& b) { return a.minuteOfDay < b.minuteOfDay; });
    return found;
}

QString MeetingRhythm::line(const Series& series) {
    return line(series, [](const QUuid& id) -> std::optional<QString> {
        const auto person = People::shared().person(id);
        return person ? std::optional<QString>(person->name) : std::nullopt;
    });
}

QString MeetingRhythm::line(const Series& series, const NameOf& nameOf) {
    QStringList names;
    // A regular whose name cannot be found is left out of the text; if none is found, the "обычно"
    // part is dropped as well.
    for (const QUuid& id : series.regulars)
        if (const auto name = nameOf(id)) names.append(*name);
    // Plain code-point order, no collation.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.toStdU32String() < b.toStdU32String();
    });
    static const char* const phrases[] = {"по понедельникам", "по вторникам", "по средам",    "по четвергам",
                                          "по пятницам",      "по субботам",  "по воскресеньям"};
    // Keeps the index inside the seven phrases even for a weekday outside 1 to 7, such as the 0
    // that Qt gives for an invalid date.
    const int index = std::clamp(series.weekday - 1, 0, 6);
    QString text = series.project ? QStringLiteral("Планёрка ") + *series.project : QStringLiteral("Регулярная встреча");
    text += QLatin1Char(' ') + QString::fromUtf8(phrases[index]) + QStringLiteral(" около ") +
            QStringLiteral("%1:%2")
                .arg(series.minuteOfDay / 60, 2, 10, QLatin1Char('0'))
                .arg(series.minuteOfDay % 60, 2, 10, QLatin1Char('0'));
    if (!names.isEmpty()) text += QStringLiteral(", обычно ") + names.join(QStringLiteral(", "));
    return text;
}

} // namespace sorvel::proto
