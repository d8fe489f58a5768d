#include "Platform/Calendars/VdirCalendars.h"

#include "SorvelStorage/FileBounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUuid>
#include <algorithm>
#include <libical/ical.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace sorvel::platform::VdirCalendars {

namespace {

constexpr qint64 day = 86400;
// How far before the stretch a series is walked for an instance still running into it.
constexpr qint64 longestLookBack = 7 * day;

void quietLibical() {
    static std::once_flag once;
    std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

// Where a wall-clock time of the file lies: a zone of the file or of libical's database, a zone
// only Qt knows, UTC, or floating (the computer's local time).
struct Zone {
    icaltimezone* ical = nullptr;
    std::optional<QTimeZone> qt;
};

bool zoneName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1String("..")) ||
        name.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    return true;
}

Zone zoneOf(icalproperty* property, icalcomponent* calendar, const icaltimetype& value) {
    Zone zone;
    if (icaltime_is_utc(value)) {
        zone.ical = icaltimezone_get_utc_timezone();
        return zone;
    }
    icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    if (!tzid) return zone;
    const char* name = icalparameter_get_tzid(tzid);
    if (!name) return zone;
    if (calendar) zone.ical = icalcomponent_get_timezone(calendar, name);
    // The name becomes a path under the zone database for libical and Qt alike: one that climbs
    // out of it could open a terminal or a pipe and hold the read for good.
    if (!zone.ical && !zoneName(QString::fromUtf8(name))) return zone;
    if (!zone.ical) zone.ical = icaltimezone_get_builtin_timezone(name);
    if (!zone.ical) {
        const QTimeZone known{QByteArray(name)};
        if (known.isValid()) zone.qt = known;
    }
    return zone;
}

std::optional<QDateTime> toQt(icaltimetype value, const Zone& zone) {
    if (icaltime_is_null_time(value) || !icaltime_is_valid_time(value)) return std::nullopt;
    if (zone.ical) {
        value.zone = zone.ical;
        return QDateTime::fromSecsSinceEpoch(qint64(icaltime_as_timet_with_zone(value, zone.ical)),
                                             QTimeZone::utc())
            .toLocalTime();
    }
    const QDate date(value.year, value.month, value.day);
    const QTime time(value.hour, value.minute, value.second);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    if (zone.qt) return QDateTime(date, time, *zone.qt).toLocalTime();
    return QDateTime(date, time);
}

struct Stamp {
    icaltimetype value = icaltime_null_time();
    Zone zone;
    std::optional<QDateTime> time;
};

Stamp stampOf(icalcomponent* event, icalproperty_kind kind, icalcomponent* calendar) {
    Stamp stamp;
    icalproperty* property = icalcomponent_get_first_property(event, kind);
    if (!property) return stamp;
    icalvalue* value = icalproperty_get_value(property);
    if (!value) return stamp;
    stamp.value = icalvalue_get_datetime(value);
    if (stamp.value.is_date) return stamp;
    stamp.zone = zoneOf(property, calendar, stamp.value);
    stamp.time = toQt(stamp.value, stamp.zone);
    return stamp;
}

QString text(icalcomponent* event, icalproperty_kind kind) {
    icalproperty* property = icalcomponent_get_first_property(event, kind);
    if (!property) return {};
    const char* value = nullptr;
    switch (kind) {
    case ICAL_SUMMARY_PROPERTY:
        value = icalproperty_get_summary(property);
        break;
    case ICAL_DESCRIPTION_PROPERTY:
        value = icalproperty_get_description(property);
        break;
    case ICAL_LOCATION_PROPERTY:
        value = icalproperty_get_location(property);
        break;
    case ICAL_URL_PROPERTY:
        value = icalproperty_get_url(property);
        break;
    default:
        value = icalproperty_get_value_as_string(property);
    }
    return value ? QString::fromUtf8(value) : QString();
}

bool cancelled(icalcomponent* event) {
    return icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY) &&
           icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED;
}

// The length of the event in seconds: DTEND, else DURATION, else none.
qint64 lengthOf(icalcomponent* event, icalcomponent* calendar, const QDateTime& start) {
    const Stamp end = stampOf(event, ICAL_DTEND_PROPERTY, calendar);
    if (end.time) return start.secsTo(*end.time);
    if (icalproperty* duration = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY))
        return qint64(icaldurationtype_as_int(icalproperty_get_duration(duration)));
    return 0;
}

SystemEvent record(icalcomponent* event, const QString& id, const QDateTime& start, qint64 length) {
    SystemEvent made;
    made.id = id;
    const QString title = text(event, ICAL_SUMMARY_PROPERTY);
    made.title = title.isEmpty() ? QStringLiteral("Без названия") : title;
    made.start = start;
    made.time = SystemEvent::clock(start);
    made.minutes = SystemEvent::minutesBetween(start, start.addSecs(length));
    made.guests = icalcomponent_count_properties(event, ICAL_ATTENDEE_PROPERTY);
    const QString location = text(event, ICAL_LOCATION_PROPERTY);
    const QString notes = text(event, ICAL_DESCRIPTION_PROPERTY);
    const QString address = text(event, ICAL_URL_PROPERTY);
    QStringList texts;
    for (const QString& part : {location, notes, address})
        if (!part.isEmpty()) texts.append(part);
    made.call = SystemEvent::callService(texts.join(QLatin1Char(' ')));
    made.fromSorvel = notes.trimmed().endsWith(ownMark);
    return made;
}

bool overlaps(const QDateTime& start, qint64 length, const QDateTime& from, const QDateTime& to) {
    if (start >= to) return false;
    if (length <= 0) return start >= from;
    return start.addSecs(length) > from;
}

QString instanceStamp(const QDateTime& start) {
    return start.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

int listed(const short* values, int size) {
    int count = 0;
    while (count < size && values[count] != ICAL_RECURRENCE_ARRAY_MAX)
        ++count;
    return count;
}

// Seconds of a wall-clock time counted as if it were UTC, so wall times of one zone compare and
// subtract; plain arithmetic, as it runs for every time a walk tries.
qint64 civilSeconds(qint64 year, qint64 month, qint64 day_, qint64 hour, qint64 minute, qint64 second) {
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 ofEra = year - era * 400;
    const qint64 ofYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day_ - 1;
    const qint64 ofCycle = ofEra * 365 + ofEra / 4 - ofEra / 100 + ofYear;
    const qint64 days = era * 146097 + ofCycle - 719468;
    return days * day + hour * 3600 + minute * 60 + second;
}

qint64 wallSeconds(const icaltimetype& value) {
    return civilSeconds(value.year, value.month, value.day, value.hour, value.minute, value.second);
}

// The wall clock of the zone at that moment.
qint64 wallAt(qint64 moment, const Zone& zone) {
    if (zone.ical) return wallSeconds(icaltime_from_timet_with_zone(time_t(moment), 0, zone.ical));
    const QDateTime there = zone.qt ? QDateTime::fromSecsSinceEpoch(moment, *zone.qt)
                                    : QDateTime::fromSecsSinceEpoch(moment).toLocalTime();
    const QDate date = there.date();
    const QTime time = there.time();
    return civilSeconds(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
}

void setWall(icaltimetype& value, qint64 wall) {
    const QDateTime fields = QDateTime::fromSecsSinceEpoch(wall, QTimeZone::utc());
    value.year = fields.date().year();
    value.month = fields.date().month();
    value.day = fields.date().day();
    value.hour = fields.time().hour();
    value.minute = fields.time().minute();
    value.second = fields.time().second();
    value.is_date = 0;
}

// An upper bound of the times libical tries walking the rule over that many seconds: every period
// of its frequency (for weeks and longer, every day it may choose), each times the seconds,
// minutes and hours its lists spread a period into.
qint64 stepsOver(const icalrecurrencetype& rule, qint64 seconds) {
    const qint64 interval = std::max<qint64>(1, rule.interval);
    const qint64 bySecond = std::max(1, listed(rule.by_second, ICAL_BY_SECOND_SIZE));
    const qint64 byMinute = std::max(1, listed(rule.by_minute, ICAL_BY_MINUTE_SIZE));
    const qint64 byHour = std::max(1, listed(rule.by_hour, ICAL_BY_HOUR_SIZE));
    qint64 unit = day;
    qint64 each = bySecond * byMinute * byHour;
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
        unit = interval;
        each = 1;
        break;
    case ICAL_MINUTELY_RECURRENCE:
        unit = 60 * interval;
        each = bySecond;
        break;
    case ICAL_HOURLY_RECURRENCE:
        unit = 3600 * interval;
        each = bySecond * byMinute;
        break;
    case ICAL_DAILY_RECURRENCE:
        unit = day * interval;
        break;
    default:
        break;
    }
    return (std::max<qint64>(seconds, 0) / unit + 1) * each;
}

// A zone whose changes libical can expand cheaply: it expands every rule from the observance's
// start (often 1601) to years ahead, so a rule firing by the second would fill memory. Real zones
// change by yearly rules of one month and one weekday or a week of days.
bool tameZone(icalcomponent* zone) {
    int rules = 0;
    for (icalcomponent* observance = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); observance;
         observance = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT))
        for (icalproperty* property = icalcomponent_get_first_property(observance, ICAL_RRULE_PROPERTY);
             property; property = icalcomponent_get_next_property(observance, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype rule = icalproperty_get_rrule(property);
            if (++rules > rulesPerZone || rule.freq != ICAL_YEARLY_RECURRENCE ||
                listed(rule.by_second, ICAL_BY_SECOND_SIZE) || listed(rule.by_minute, ICAL_BY_MINUTE_SIZE) ||
                listed(rule.by_hour, ICAL_BY_HOUR_SIZE) || listed(rule.by_month, ICAL_BY_MONTH_SIZE) > 1 ||
                listed(rule.by_day, ICAL_BY_DAY_SIZE) > 1 ||
                listed(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE) > 7 ||
                listed(rule.by_year_day, ICAL_BY_YEARDAY_SIZE) > 1 ||
                listed(rule.by_week_no, ICAL_BY_WEEKNO_SIZE) > 1)
                return false;
        }
    return true;
}

// How deep the text's components nest, read the way libical reads lines: a line feed ends a line
// unless the next begins with a space or a tab, and a line is a component's edge when its name (up
// to the first ";" or ":") is BEGIN or END in any case. Stops counting past the limit, and at a NUL,
// where libical stops reading.
int nestingOf(const QByteArray& text, int limit) {
    int depth = 0;
    int deepest = 0;
    QByteArray name;
    // The name ended at ";" or ":"; a line without either names nothing libical acts on.
    bool named = false;
    const auto close = [&] {
        if (named && name.compare("BEGIN", Qt::CaseInsensitive) == 0)
            deepest = std::max(deepest, ++depth);
        else if (named && name.compare("END", Qt::CaseInsensitive) == 0)
            depth = std::max(0, depth - 1);
        name.clear();
        named = false;
    };
    bool lineStart = true;
    for (qsizetype i = 0; i < text.size() && deepest <= limit; ++i) {
        const char c = text[i];
        if (c == '\0') break;
        if (lineStart) {
            lineStart = false;
            // A continuation goes on with the line before; anything else starts a new one.
            if (c == ' ' || c == '\t') continue;
            close();
        }
        if (c == '\n') {
            lineStart = true;
            continue;
        }
        if (named || c == '\r') continue;
        if (c == ';' || c == ':') {
            named = true;
            continue;
        }
        // No name of interest is longer than five letters.
        if (name.size() < 6) name.append(c);
    }
    close();
    return deepest;
}

// One text being read: the notes it adds to, its name in them, and the budget it draws on.
struct Reading {
    QString name;
    QList<ReadNote>* notes = nullptr;
    ReadBudget* budget = nullptr;
    bool toldTime = false;

    void note(const QString& key, const QString& line) {
        if (notes) notes->append({key, QStringLiteral("календари: ") + name + QStringLiteral(": ") + line});
    }
    // Whether the budget is spent; said once.
    bool outOfTime() {
        if (!budget->spent()) return false;
        if (!toldTime && notes) notes->append(budget->spentNote(name));
        toldTime = true;
        return true;
    }
};

// The instances of a series' master within [from, to): DTSTART, its rules and RDATEs, less
// EXDATEs and the instances an override replaces; at most instancesPerSeries of them, the
// earliest. Each rule is walked from near the stretch and no further than its end.
std::set<qint64> instancesOf(icalcomponent* master, icalcomponent* calendar, const Stamp& start,
                             qint64 length, const std::set<qint64>& replaced, const QDateTime& from,
                             const QDateTime& to, const QString& uid, Reading& reading) {
    std::set<qint64> found;
    bool full = false;
    const auto consider = [&](const QDateTime& when) {
        const qint64 secs = when.toSecsSinceEpoch();
        if (replaced.count(secs) || !overlaps(when, length, from, to)) return;
        found.insert(secs);
        if (qsizetype(found.size()) <= instancesPerSeries) return;
        found.erase(std::prev(found.end()));
        full = true;
    };
    consider(*start.time);
    // The stretch on the wall clock of the series' zone, widened by the longest instance that may
    // still run into it and by a daylight-saving change within it. Times outside are passed over
    // without a zone conversion, the costly part of a long series.
    constexpr qint64 shift = 3 * 3600;
    const qint64 lookBack = std::clamp<qint64>(length, 0, longestLookBack);
    const qint64 nearWall = wallAt(from.toSecsSinceEpoch(), start.zone) - lookBack - shift;
    const qint64 farWall = wallAt(to.toSecsSinceEpoch(), start.zone) + shift;
    const qint64 opening = wallSeconds(start.value);
    int rules = 0;
    for (icalproperty* property = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY); property;
         property = icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY)) {
        if (++rules > rulesPerEvent) continue;
        if (reading.outOfTime()) break;
        icalrecurrencetype rule = icalproperty_get_rrule(property);
        icaltimetype first = start.value;
        first.zone = start.zone.ical;
        // The walk ends with the stretch: libical tests UNTIL at every time it tries.
        icaltimetype until = first;
        setWall(until, farWall);
        if (icaltime_is_null_time(rule.until) || icaltime_compare(rule.until, until) > 0) rule.until = until;
        // A rule without COUNT begins near the stretch, through libical's restart. Not for an
        // interval of seconds, minutes or hours, which the restart aligns by the clock's own
        // hour and minute rather than by the time since DTSTART; nor, in effect, for an interval
        // of weeks, which it walks from just after DTSTART anyway.
        const bool subDaily = rule.freq == ICAL_SECONDLY_RECURRENCE ||
                              rule.freq == ICAL_MINUTELY_RECURRENCE || rule.freq == ICAL_HOURLY_RECURRENCE;
        const bool restart = rule.count == 0 && nearWall > opening && !(subDaily && rule.interval > 1);
        // Where the walk may begin, for the bound on its work: the restart itself, but a week walks
        // from its first chosen day, a month or a year from its period's, and a week's interval
        // from DTSTART.
        qint64 walkStart = opening;
        if (restart && rule.freq == ICAL_MONTHLY_RECURRENCE)
            walkStart = nearWall - 31 * day;
        else if (restart && rule.freq == ICAL_YEARLY_RECURRENCE)
            walkStart = nearWall - 366 * day;
        else if (restart && rule.freq == ICAL_WEEKLY_RECURRENCE && rule.interval <= 1)
            walkStart = nearWall - 7 * day;
        else if (restart && rule.freq != ICAL_WEEKLY_RECURRENCE)
            walkStart = nearWall;
        const qint64 steps = stepsOver(rule, farWall - std::max(walkStart, opening));
        if (steps > stepsPerRule) {
            reading.note(QStringLiteral("steps|") + reading.name + QLatin1Char('|') + uid,
                         QStringLiteral("серия требует около %1 шагов разбора при пределе %2 - не показана")
                             .arg(steps)
                             .arg(stepsPerRule));
            continue;
        }
        icalrecur_iterator* walk = icalrecur_iterator_new(rule, first);
        if (!walk) continue;
        if (restart) {
            icaltimetype near = first;
            setWall(near, nearWall);
            icalrecur_iterator_set_start(walk, near);
        }
        for (qint64 n = 0; n <= stepsPerRule; ++n) {
            if ((n & 1023) == 1023 && reading.outOfTime()) break;
            icaltimetype next = icalrecur_iterator_next(walk);
            if (icaltime_is_null_time(next)) break;
            const qint64 wall = wallSeconds(next);
            if (wall < nearWall) continue;
            if (wall > farWall) break;
            const std::optional<QDateTime> when = toQt(next, start.zone);
            if (!when) break;
            if (*when >= to) break;
            // The walk goes forward: once the series is full, nothing later is kept.
            if (full && when->toSecsSinceEpoch() > *found.rbegin()) break;
            consider(*when);
        }
        icalrecur_iterator_free(walk);
    }
    if (rules > rulesPerEvent)
        reading.note(QStringLiteral("rules|") + reading.name + QLatin1Char('|') + uid,
                     QStringLiteral("у события %1 правил повторения при пределе %2 - %3 не учтены")
                         .arg(rules)
                         .arg(rulesPerEvent)
                         .arg(rules - rulesPerEvent));
    int dates = 0;
    int datesCut = 0;
    const auto counted = [&] {
        if (++dates <= datesPerEvent) return true;
        ++datesCut;
        return false;
    };
    for (icalproperty* rdate = icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY); rdate;
         rdate = icalcomponent_get_next_property(master, ICAL_RDATE_PROPERTY)) {
        if (!counted()) continue;
        const icaldatetimeperiodtype value = icalproperty_get_rdate(rdate);
        const icaltimetype time = icaltime_is_null_time(value.time) ? value.period.start : value.time;
        if (time.is_date) continue;
        if (const auto when = toQt(time, zoneOf(rdate, calendar, time))) consider(*when);
    }
    for (icalproperty* exdate = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); exdate;
         exdate = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
        if (!counted()) continue;
        const icaltimetype time = icalproperty_get_exdate(exdate);
        if (time.is_date) {
            // A whole excluded day takes every instance that starts on it.
            const QDate excluded(time.year, time.month, time.day);
            for (auto it = found.begin(); it != found.end();)
                it = QDateTime::fromSecsSinceEpoch(*it).date() == excluded ? found.erase(it) : std::next(it);
            continue;
        }
        if (const auto when = toQt(time, zoneOf(exdate, calendar, time)))
            found.erase(when->toSecsSinceEpoch());
    }
    if (datesCut)
        reading.note(QStringLiteral("dates|") + reading.name + QLatin1Char('|') + uid,
                     QStringLiteral("у события %1 дат RDATE и EXDATE при пределе %2 - %3 не учтены")
                         .arg(dates)
                         .arg(datesPerEvent)
                         .arg(datesCut));
    if (full)
        reading.note(QStringLiteral("series|") + reading.name + QLatin1Char('|') + uid,
                     QStringLiteral("серия даёт за день больше %1 повторов - показаны первые %1")
                         .arg(instancesPerSeries));
    return found;
}

} // namespace

QString defaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/calendars");
}

RootAccess access(const QString& root) {
    const QFileInfo info(root);
    if (!info.exists() && !info.isSymLink()) return RootAccess::unknown;
    if (info.isDir() && info.isReadable() && info.isExecutable() && QDir(root).isReadable())
        return RootAccess::granted;
    return RootAccess::denied;
}

bool safeName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String(".."))) return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7f ||
            c.category() == QChar::Other_Control)
            return false;
    return true;
}

QList<VdirCalendar> list(const QString& root, QStringList* skipped) {
    QList<VdirCalendar> calendars;
    const QDir dir(root);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name.startsWith(QLatin1Char('.'))) continue;
        if (!safeName(name)) {
            if (skipped) skipped->append(QStringLiteral("календари: папка с недопустимым именем пропущена"));
            continue;
        }
        VdirCalendar calendar;
        calendar.identifier = name;
        calendar.folder = dir.filePath(name);
        QFile displayName(calendar.folder + QStringLiteral("/displayname"));
        if (displayName.open(QIODevice::ReadOnly))
            calendar.title =
                QString::fromUtf8(displayName.readAll()).section(QLatin1Char('\n'), 0, 0).trimmed();
        if (calendar.title.isEmpty()) calendar.title = name;
        const QStringList files = QDir(calendar.folder).entryList({QStringLiteral("*.ics")}, QDir::Files);
        calendar.singleFile = files == QStringList{QStringLiteral("calendar.ics")} && name != ownFolder;
        calendars.append(calendar);
    }
    return calendars;
}

namespace {

// When a file's events can lie at all: a file without series is not read again for a day
// outside its span while it stays unchanged.
struct FileSpan {
    QDateTime modified;
    qint64 size = -1;
    bool always = true;
    qint64 first = 0;
    qint64 last = 0;
};

struct SpanCache {
    std::mutex lock;
    std::map<QString, FileSpan> spans;
};

SpanCache& spanCache() {
    static SpanCache cache;
    return cache;
}

// Frees a tree of components leaf first: libical's own free recurses once per level.
void freeAll(icalcomponent* root) {
    std::vector<icalcomponent*> stack{root};
    while (!stack.empty()) {
        icalcomponent* top = stack.back();
        if (icalcomponent* child = icalcomponent_get_first_component(top, ICAL_ANY_COMPONENT)) {
            icalcomponent_remove_component(top, child);
            stack.push_back(child);
            continue;
        }
        stack.pop_back();
        icalcomponent_free(top);
    }
}

// Drops the zones libical could not expand cheaply, and those past the bound; their times fall back
// to the zone database's zone of that name.
void tameZones(icalcomponent* calendar, Reading& reading) {
    QList<icalcomponent*> dropped;
    int zones = 0;
    for (icalcomponent* zone = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT); zone;
         zone = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT))
        if (++zones > zonesPerFile || !tameZone(zone)) dropped.append(zone);
    for (icalcomponent* zone : dropped) {
        icalcomponent_remove_component(calendar, zone);
        freeAll(zone);
    }
    if (!dropped.isEmpty())
        reading.note(
            QStringLiteral("zones|") + reading.name,
            QStringLiteral("поясов пропущено: %1 (больше %2 в файле или правило перехода чаще раза в "
                           "год)")
                .arg(dropped.size())
                .arg(zonesPerFile));
}

QList<SystemEvent> parseText(const QByteArray& bytes, const QString& folder, const QDateTime& from,
                             const QDateTime& to, Reading& reading, FileSpan* span) {
    quietLibical();
    if (span) {
        span->always = false;
        span->first = std::numeric_limits<qint64>::max();
        span->last = std::numeric_limits<qint64>::min();
    }
    const auto cover = [span](const QDateTime& start, qint64 length) {
        if (!span) return;
        const qint64 at = start.toSecsSinceEpoch();
        span->first = std::min(span->first, at);
        span->last = std::max(span->last, at + std::max<qint64>(length, 0));
    };
    QList<SystemEvent> events;
    const auto unread = [&] {
        reading.note(QStringLiteral("unread|") + reading.name, QStringLiteral("не прочитан"));
        if (span) span->always = true;
        return events;
    };
    if (nestingOf(bytes, nestingDepth) > nestingDepth) {
        reading.note(QStringLiteral("depth|") + reading.name,
                     QStringLiteral("вложенность глубже %1 - не прочитан").arg(nestingDepth));
        if (span) span->always = true;
        return events;
    }
    const std::unique_ptr<icalcomponent, void (*)(icalcomponent*)> root(
        icalparser_parse_string(bytes.constData()), freeAll);
    if (!root) return unread();
    icalcomponent* calendar =
        icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT ? root.get() : nullptr;
    if (calendar) tameZones(calendar, reading);
    QList<icalcomponent*> all;
    if (icalcomponent_isa(root.get()) == ICAL_VEVENT_COMPONENT) all.append(root.get());
    if (calendar)
        for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
             event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
            all.append(event);
    if (all.isEmpty() && icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT) return unread();

    // Series by UID, in file order: the master and the overrides of its instances.
    struct Series {
        icalcomponent* master = nullptr;
        QList<icalcomponent*> overrides;
    };
    QList<QString> order;
    std::map<QString, Series> series;
    for (icalcomponent* event : all) {
        const char* rawUID = icalcomponent_get_uid(event);
        QString uid = rawUID ? QString::fromUtf8(rawUID) : QString();
        if (uid.isEmpty()) uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (!safeName(uid)) {
            reading.note(QStringLiteral("uid|") + reading.name,
                         QStringLiteral("событие с недопустимым UID пропущено"));
            continue;
        }
        if (!series.count(uid)) order.append(uid);
        Series& entry = series[uid];
        if (icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY))
            entry.overrides.append(event);
        else if (!entry.master)
            entry.master = event;
    }

    // Once the file has given its bound of events, the rest of it is not read.
    bool full = false;
    const auto keep = [&](SystemEvent event) {
        if (events.size() < eventsPerFile)
            events.append(std::move(event));
        else
            full = true;
    };
    for (const QString& uid : order) {
        if (full || reading.outOfTime()) {
            if (span) span->always = true;
            break;
        }
        const Series& entry = series[uid];
        const QString baseID = folder + QLatin1Char('/') + uid;
        std::set<qint64> replaced;
        for (icalcomponent* moved : entry.overrides) {
            const Stamp original = stampOf(moved, ICAL_RECURRENCEID_PROPERTY, calendar);
            if (original.time) replaced.insert(original.time->toSecsSinceEpoch());
            const Stamp start = stampOf(moved, ICAL_DTSTART_PROPERTY, calendar);
            if (!start.time || cancelled(moved)) continue;
            const qint64 length = lengthOf(moved, calendar, *start.time);
            cover(*start.time, length);
            if (!overlaps(*start.time, length, from, to)) continue;
            keep(record(moved, baseID + QLatin1Char('/') + instanceStamp(original.time.value_or(*start.time)),
                        *start.time, length));
        }
        if (!entry.master || cancelled(entry.master)) continue;
        const Stamp start = stampOf(entry.master, ICAL_DTSTART_PROPERTY, calendar);
        if (!start.time) continue; // all-day or without a start
        const qint64 length = lengthOf(entry.master, calendar, *start.time);
        const bool recurring = icalcomponent_get_first_property(entry.master, ICAL_RRULE_PROPERTY) ||
                               icalcomponent_get_first_property(entry.master, ICAL_RDATE_PROPERTY);
        if (recurring && span) span->always = true;
        if (!recurring) {
            cover(*start.time, length);
            if (overlaps(*start.time, length, from, to))
                keep(record(entry.master, baseID, *start.time, length));
            continue;
        }
        for (const qint64 secs :
             instancesOf(entry.master, calendar, start, length, replaced, from, to, uid, reading)) {
            const QDateTime when = QDateTime::fromSecsSinceEpoch(secs);
            keep(record(entry.master, baseID + QLatin1Char('/') + instanceStamp(when), when, length));
        }
    }
    if (full)
        reading.note(QStringLiteral("file|") + reading.name,
                     QStringLiteral("больше %1 событий за день - показаны первые %1").arg(eventsPerFile));
    return events;
}

// The file's bytes when it is a regular file within the bound; a pipe or a device planted among the
// calendars is never opened for reading, so it cannot hold the read.
std::optional<QByteArray> readFile(const QString& path, const QString& name, QList<ReadNote>& notes) {
    QFile file;
    if (FileBounds::openRegular(file, path) != FileBounds::Read::Outcome::read) {
        const QString line = QStringLiteral("календари: не открылся файл ") + name;
        notes.append({line, line});
        return std::nullopt;
    }
    const QByteArray bytes = file.read(fileBytes + 1);
    const qint64 size = std::max<qint64>(file.size(), bytes.size());
    if (size > fileBytes) {
        notes.append({QStringLiteral("size|") + name,
                      QStringLiteral("календари: %1: весит %2 байт при пределе %3 - не прочитан")
                          .arg(name)
                          .arg(size)
                          .arg(fileBytes)});
        return std::nullopt;
    }
    return bytes;
}

} // namespace

QList<SystemEvent> parse(const QByteArray& bytes, const QString& folder, const QDateTime& from,
                         const QDateTime& to, QList<ReadNote>* skipped, const QString& name,
                         ReadBudget& budget) {
    Reading reading{name, skipped, &budget};
    return parseText(bytes, folder, from, to, reading, nullptr);
}

QList<SystemEvent> parse(const QByteArray& bytes, const QString& folder, const QDateTime& from,
                         const QDateTime& to, QList<ReadNote>* skipped, const QString& name) {
    ReadBudget budget(fileBudget);
    return parse(bytes, folder, from, to, skipped, name, budget);
}

VdirRead read(const QList<VdirCalendar>& calendars, const QDateTime& from, const QDateTime& to,
              const ReadBudget::Clock& clock) {
    VdirRead result;
    ReadBudget whole(readBudget, clock);
    int unread = 0;
    for (const VdirCalendar& calendar : calendars) {
        const QDir dir(calendar.folder);
        const QStringList files = calendar.singleFile
                                      ? QStringList{QStringLiteral("calendar.ics")}
                                      : dir.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
        for (const QString& name : files) {
            if (whole.spent()) {
                ++unread;
                continue;
            }
            const QString path = dir.filePath(name);
            const QFileInfo info(path);
            {
                SpanCache& cache = spanCache();
                const std::lock_guard<std::mutex> held(cache.lock);
                const auto known = cache.spans.find(path);
                if (known != cache.spans.end() && known->second.modified == info.lastModified() &&
                    known->second.size == info.size() && !known->second.always &&
                    (known->second.first >= to.toSecsSinceEpoch() ||
                     known->second.last < from.toSecsSinceEpoch()))
                    continue;
            }
            const QString shown = calendar.identifier + QLatin1Char('/') + name;
            const std::optional<QByteArray> bytes = readFile(path, shown, result.skipped);
            if (!bytes) continue;
            FileSpan span;
            span.modified = info.lastModified();
            span.size = info.size();
            ReadBudget budget(fileBudget, clock);
            Reading reading{shown, &result.skipped, &budget};
            result.events += parseText(*bytes, calendar.identifier, from, to, reading, &span);
            SpanCache& cache = spanCache();
            const std::lock_guard<std::mutex> held(cache.lock);
            cache.spans[path] = span;
        }
    }
    if (unread)
        result.skipped.append({QStringLiteral("read"),
                               QStringLiteral("календари: чтение дня дольше %1 с - не прочитано файлов: %2")
                                   .arg(readBudget.count() / 1000)
                                   .arg(unread)});
    std::stable_sort(result.events.begin(), result.events.end(),
                     [](const SystemEvent& a, const SystemEvent& b) { return a.start < b.start; });
    if (result.events.size() > eventsPerRead) {
        const qsizetype beyond = result.events.size() - eventsPerRead;
        result.skipped.append({QStringLiteral("day"),
                               QStringLiteral("календари: %1 событий за день при пределе %2 - %3 не показаны")
                                   .arg(result.events.size())
                                   .arg(eventsPerRead)
                                   .arg(beyond)});
        result.events.resize(eventsPerRead);
    }
    return result;
}

} // namespace sorvel::platform::VdirCalendars

namespace sorvel::platform {

ReadBudget::ReadBudget(std::chrono::milliseconds allowed, Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
    , m_allowed(allowed)
    , m_deadline(m_clock() + allowed) {}

bool ReadBudget::spent() {
    if (!m_spent && m_clock() > m_deadline) m_spent = true;
    return m_spent;
}

ReadNote ReadBudget::spentNote(const QString& name) const {
    return {QStringLiteral("time|") + name,
            QStringLiteral("календари: %1: разбор дольше %2 мс - остальное не показано")
                .arg(name)
                .arg(m_allowed.count())};
}

} // namespace sorvel::platform
