#include "SorvelProto/Tasks/CalendarViews.h"

#include "Platform/Days/DayWatch.h"
#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/Title.h"
#include "SorvelProto/Services/Preferences.h"
#include "SorvelProto/Tasks/CalendarStore.h"
#include "SorvelProto/Tasks/EntryRules.h"

#include <QJSEngine>
#include <algorithm>
#include <tuple>

namespace sorvel::proto {

namespace {

QVariantList sharesForViews(const QList<Share>& shares) {
    QVariantList out;
    for (const Share& share : shares)
        out.append(QVariantMap{{QStringLiteral("color"), share.voice.color}, {QStringLiteral("weight"), share.weight}});
    return out;
}

QVariantMap recordForViews(const Item& item, bool planned) {
    return {{QStringLiteral("id"), item.id},
            {QStringLiteral("kind"), kindName(item.kind)},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("shownTitle"), Title::shown(item.title)},
            {QStringLiteral("when"), item.when},
            {QStringLiteral("duration"), item.duration},
            {QStringLiteral("shares"), sharesForViews(item.shares)},
            {QStringLiteral("planned"), planned}};
}

EntryKind entryKind(const QString& label) {
    return EntryKinds::fromRawValue(label).value_or(EntryKind::meeting);
}

} // namespace

CalendarViews::CalendarViews()
    : m_today(Cal::today()) {
    CalendarData::followSources();
    CalendarStore& store = CalendarStore::shared();
    connect(&store, &CalendarStore::tasksChanged, this, &CalendarViews::bump);
    connect(&store, &CalendarStore::recordsChanged, this, &CalendarViews::bump);
    Library& library = Library::shared();
    m_records = QList<Item>(library.recorded().cbegin(), library.recorded().cend());
    for (const auto signal : {&Library::recordedReset, &Library::introductionHiddenChanged, &Library::demoRevisionChanged})
        connect(&library, signal, this, &CalendarViews::bump);
    connect(&library, &Library::recordedChanged, this, &CalendarViews::recordsMaybeChanged);
    connect(&library, &Library::recordChanged, this, &CalendarViews::recordsMaybeChanged);
    connect(&platform::DayWatch::shared(), &platform::DayWatch::dayChanged, this, &CalendarViews::refreshToday);
}

CalendarViews& CalendarViews::shared() {
    static CalendarViews* views = new CalendarViews;
    return *views;
}

CalendarViews* CalendarViews::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void CalendarViews::bump() {
    ++m_revision;
    Q_EMIT changed();
}

void CalendarViews::recordsMaybeChanged() {
    // Everything of a record but its badge, which no view of the calendar draws.
    const auto shown = [](const Item& item) {
        return std::tie(item.id, item.kind, item.date, item.title, item.when, item.duration, item.shares,
                        item.favourite, item.origin, item.inMemory);
    };
    const QList<Item>& now = Library::shared().recorded();
    if (std::equal(now.cbegin(), now.cend(), m_records.cbegin(), m_records.cend(),
                   [&](const Item& a, const Item& b) { return shown(a) == shown(b); }))
        return;
    // A list of its own: one that shared the library's would make each later step copy it whole.
    m_records = QList<Item>(now.cbegin(), now.cend());
    bump();
}

void CalendarViews::refreshToday() {
    const QDateTime today = Cal::today();
    if (today == m_today) return;
    m_today = today;
    Q_EMIT todayChanged();
    bump();
}

QList<SearchTask> CalendarViews::searchTasks() {
    QList<SearchTask> found;
    const auto add = [&found](const QList<ProtoTask>& tasks) {
        for (const ProtoTask& task : tasks) found.append({task.id, task.title, task.day, task.owner.name});
    };
    add(CalendarStore::shared().tasks());
    if (Preferences::demoData()) add(TaskData::tasks());
    return found;
}

QString CalendarViews::countsLine() const {
    return CalendarData::countsLine(CalendarData::Sources::shared());
}

QStringList CalendarViews::deadlineChoices() const {
    return EntryRules::deadlineChoices();
}

QVariantList CalendarViews::people() const {
    QVariantList out;
    for (const Voice& voice : EntryRules::people())
        out.append(QVariantMap{{QStringLiteral("id"), voice.id},
                               {QStringLiteral("name"), voice.name},
                               {QStringLiteral("color"), voice.color}});
    return out;
}

QVariantMap CalendarViews::day(const QDateTime& date) const {
    const CalendarDay day = CalendarData::day(date);
    QVariantList library, planned;
    for (const Item& item : day.library) library.append(recordForViews(item, false));
    for (const Item& item : day.planned) planned.append(recordForViews(item, true));
    return {{QStringLiteral("date"), day.date},
            {QStringLiteral("filled"), day.filled()},
            {QStringLiteral("library"), library},
            {QStringLiteral("planned"), planned},
            {QStringLiteral("tasks"), forViews(day.tasks)}};
}

QVariantList CalendarViews::streamRows(const QDateTime& date) const {
    const CalendarDay day = CalendarData::day(date);
    QVariantList rows;
    const auto addRecord = [&rows](const Item& item, const char* from) {
        const bool note = item.kind == ItemKind::note;
        rows.append(QVariantMap{
            {QStringLiteral("key"), QString::fromLatin1(from) + QString::number(item.id)},
            {QStringLiteral("title"), Title::shown(item.title)},
            {QStringLiteral("detail"), note ? QStringLiteral("ЗАМЕТКА") : item.when + QStringLiteral(" · ") + item.duration},
            {QStringLiteral("accent"), !note},
            {QStringLiteral("struck"), false}});
    };
    for (const Item& item : day.library) addRecord(item, "r");
    for (const Item& item : day.planned) addRecord(item, "p");
    for (const ProtoTask& task : day.tasks)
        rows.append(QVariantMap{{QStringLiteral("key"), QStringLiteral("t") + QString::number(task.id)},
                                {QStringLiteral("title"), task.title},
                                {QStringLiteral("detail"), QStringLiteral("ЗАДАЧА · ") + task.owner.name},
                                {QStringLiteral("accent"), !task.done},
                                {QStringLiteral("struck"), task.done}});
    return rows;
}

QVariantMap CalendarViews::gridEntries(const QDateTime& date) const {
    const CalendarDay day = CalendarData::day(date);
    QVariantList entries;
    int total = 0;
    const auto add = [&](const QString& text, bool dimmed) {
        if (++total <= 3)
            entries.append(QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("dimmed"), dimmed}});
    };
    // The titles as stored: an empty title gives an empty row.
    for (const Item& item : day.library) add(item.title, false);
    for (const Item& item : day.planned) add(item.title, false);
    for (const ProtoTask& task : day.tasks) add(task.title, task.done);
    return {{QStringLiteral("entries"), entries}, {QStringLiteral("more"), std::max(0, total - 3)}};
}

QVariantList CalendarViews::busyFlags(const QVariantList& dates) const {
    const QSet<QDateTime> busy = CalendarData::busyDates();
    QVariantList flags;
    flags.reserve(dates.size());
    for (const QVariant& date : dates) flags.append(busy.contains(Cal::startOfDay(date.toDateTime())));
    return flags;
}

bool CalendarViews::isBusy(const QDateTime& date) const {
    return CalendarData::busyDates().contains(Cal::startOfDay(date));
}

QString CalendarViews::panelTitle(const QDateTime& date) const {
    return CalendarData::panelTitle(date, Cal::today());
}

QDateTime CalendarViews::clamp(const QDateTime& date, const QDateTime& pageAnchor) const {
    return CalendarData::clamp(date, pageAnchor);
}

QDateTime CalendarViews::turnYears(const QDateTime& anchor, int years) const {
    return CalendarData::turnYears(anchor, years);
}

QDateTime CalendarViews::startOfDay(const QDateTime& date) const {
    return Cal::startOfDay(date);
}

QDateTime CalendarViews::currentDay() const {
    return Cal::today();
}

bool CalendarViews::sameDay(const QDateTime& a, const QDateTime& b) const {
    return a.toLocalTime().date() == b.toLocalTime().date();
}

bool CalendarViews::sameMonth(const QDateTime& a, const QDateTime& b) const {
    const QDate x = a.toLocalTime().date(), y = b.toLocalTime().date();
    return x.year() == y.year() && x.month() == y.month();
}

QString CalendarViews::clock(int hour, int minute) const {
    return EntryRules::clock(hour, minute);
}

int CalendarViews::step(int hour, int minute, int d) const {
    return EntryRules::step(hour, minute, d);
}

QString CalendarViews::durationTitle(int minutes) const {
    return EntryRules::durationTitle(minutes);
}

QStringList CalendarViews::durationTitles() const {
    QStringList titles;
    for (const int minutes : EntryRules::lengthPresets()) titles.append(EntryRules::durationTitle(minutes));
    return titles;
}

int CalendarViews::durationFor(const QString& title, int current) const {
    for (const int minutes : EntryRules::lengthPresets())
        if (EntryRules::durationTitle(minutes) == title) return minutes;
    return current;
}

QStringList CalendarViews::startTitles() const {
    QStringList titles;
    for (const int hour : EntryRules::startPresets()) titles.append(QString::number(hour) + QStringLiteral(":00"));
    return titles;
}

QString CalendarViews::deadlineTitle(const QDateTime& day) const {
    return EntryRules::deadlineTitle(day, Cal::today());
}

QDateTime CalendarViews::deadlineDay(const QString& choice) const {
    return EntryRules::deadlineDay(choice, Cal::today()).value_or(QDateTime());
}

QString CalendarViews::placeholder(const QString& kind) const {
    return EntryRules::placeholder(entryKind(kind));
}

bool CalendarViews::canSave(const QString& title) const {
    return EntryRules::canSave(title);
}

QString CalendarViews::previewDetail(const QString& kind, const QDateTime& day, const QString& clock, int minutes,
                                     int guests, const QString& ownerName) const {
    return EntryRules::previewDetail(entryKind(kind), day, clock, minutes, guests, ownerName);
}

bool CalendarViews::save(const QString& kind, const QString& title, const QDateTime& day, int hour, int minute,
                         int minutes, int ownerID) const {
    Voice owner = Voice::me();
    for (const Voice& voice : EntryRules::people())
        if (voice.id == ownerID) owner = voice;
    return EntryRules::save(CalendarStore::shared(), entryKind(kind), title, day, hour, minute, minutes, owner);
}

} // namespace sorvel::proto
