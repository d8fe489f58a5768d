#include "Platform/Calendars/VdirCalendars.h"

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

namespace sorvel::platform::VdirCalendars {

namespace {

// No series is walked further than this many instances, whatever its rule says.
constexpr int instanceLimit = 100000;

struct ComponentFree {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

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

// The instances of a series' master: DTSTART, its rules and RDATEs, less EXDATEs and the
// instances an override replaces.
std::set<qint64> instancesOf(icalcomponent* master, icalcomponent* calendar, const Stamp& start,
                             qint64 length, const std::set<qint64>& replaced, const QDateTime& from,
                             const QDateTime& to) {
    std::set<qint64> found;
    const auto consider = [&](const QDateTime& when) {
        const qint64 secs = when.toSecsSinceEpoch();
        if (!replaced.count(secs) && overlaps(when, length, from, to)) found.insert(secs);
    };
    consider(*start.time);
    for (icalproperty* rule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY); rule;
         rule = icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY)) {
        icaltimetype first = start.value;
        first.zone = start.zone.ical;
        icalrecur_iterator* walk = icalrecur_iterator_new(icalproperty_get_rrule(rule), first);
        if (!walk) continue;
        // Wall-clock dates well outside the stretch are passed over without a zone conversion,
        // the costly part of a long series.
        const QDate earliest = from.toUTC().date().addDays(-2 - length / 86400);
        const QDate latest = to.toUTC().date().addDays(2);
        for (int n = 0; n < instanceLimit; ++n) {
            icaltimetype next = icalrecur_iterator_next(walk);
            if (icaltime_is_null_time(next)) break;
            const QDate wall(next.year, next.month, next.day);
            if (wall < earliest) continue;
            if (wall > latest) break;
            const std::optional<QDateTime> when = toQt(next, start.zone);
            if (!when) break;
            if (*when >= to) break;
            consider(*when);
        }
        icalrecur_iterator_free(walk);
    }
    for (icalproperty* rdate = icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY); rdate;
         rdate = icalcomponent_get_next_property(master, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype value = icalproperty_get_rdate(rdate);
        const icaltimetype time = icaltime_is_null_time(value.time) ? value.period.start : value.time;
        if (time.is_date) continue;
        if (const auto when = toQt(time, zoneOf(rdate, calendar, time))) consider(*when);
    }
    for (icalproperty* exdate = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); exdate;
         exdate = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
        const icaltimetype time = icalproperty_get_exdate(exdate);
        if (time.is_date) {
            // A whole excluded day takes every instance that starts on it.
            const QDate day(time.year, time.month, time.day);
            for (auto it = found.begin(); it != found.end();)
                it = QDateTime::fromSecsSinceEpoch(*it).date() == day ? found.erase(it) : std::next(it);
            continue;
        }
        if (const auto when = toQt(time, zoneOf(exdate, calendar, time)))
            found.erase(when->toSecsSinceEpoch());
    }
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

QList<SystemEvent> parseFile(const QByteArray& bytes, const QString& folder, const QDateTime& from,
                             const QDateTime& to, QStringList* skipped, const QString& fileName,
                             FileSpan* span);

struct SpanCache {
    std::mutex lock;
    std::map<QString, FileSpan> spans;
};

SpanCache& spanCache() {
    static SpanCache cache;
    return cache;
}

} // namespace

QList<SystemEvent> parse(const QByteArray& bytes, const QString& folder, const QDateTime& from,
                         const QDateTime& to, QStringList* skipped, const QString& fileName) {
    return parseFile(bytes, folder, from, to, skipped, fileName, nullptr);
}

namespace {

QList<SystemEvent> parseFile(const QByteArray& bytes, const QString& folder, const QDateTime& from,
                             const QDateTime& to, QStringList* skipped, const QString& fileName,
                             FileSpan* span) {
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
    const Component root(icalparser_parse_string(bytes.constData()));
    if (!root) {
        if (skipped) skipped->append(QStringLiteral("календари: не прочитан файл ") + fileName);
        if (span) span->always = true;
        return events;
    }
    icalcomponent* calendar =
        icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT ? root.get() : nullptr;
    QList<icalcomponent*> all;
    if (icalcomponent_isa(root.get()) == ICAL_VEVENT_COMPONENT) all.append(root.get());
    if (calendar)
        for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
             event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
            all.append(event);
    if (all.isEmpty() && icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT) {
        if (skipped) skipped->append(QStringLiteral("календари: не прочитан файл ") + fileName);
        if (span) span->always = true;
        return events;
    }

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
            if (skipped)
                skipped->append(QStringLiteral("календари: событие с недопустимым UID пропущено в ") +
                                fileName);
            continue;
        }
        if (!series.count(uid)) order.append(uid);
        Series& entry = series[uid];
        if (icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY))
            entry.overrides.append(event);
        else if (!entry.master)
            entry.master = event;
    }

    for (const QString& uid : order) {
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
            events.append(
                record(moved, baseID + QLatin1Char('/') + instanceStamp(original.time.value_or(*start.time)),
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
                events.append(record(entry.master, baseID, *start.time, length));
            continue;
        }
        for (const qint64 secs : instancesOf(entry.master, calendar, start, length, replaced, from, to)) {
            const QDateTime when = QDateTime::fromSecsSinceEpoch(secs);
            events.append(
                record(entry.master, baseID + QLatin1Char('/') + instanceStamp(when), when, length));
        }
    }
    return events;
}

} // namespace

VdirRead read(const QList<VdirCalendar>& calendars, const QDateTime& from, const QDateTime& to) {
    VdirRead result;
    for (const VdirCalendar& calendar : calendars) {
        const QDir dir(calendar.folder);
        const QStringList files = calendar.singleFile
                                      ? QStringList{QStringLiteral("calendar.ics")}
                                      : dir.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
        for (const QString& name : files) {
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
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                result.skipped.append(QStringLiteral("календари: не открылся файл ") + calendar.identifier +
                                      QLatin1Char('/') + name);
                continue;
            }
            FileSpan span;
            span.modified = info.lastModified();
            span.size = info.size();
            result.events += parseFile(file.readAll(), calendar.identifier, from, to, &result.skipped,
                                       calendar.identifier + QLatin1Char('/') + name, &span);
            SpanCache& cache = spanCache();
            const std::lock_guard<std::mutex> held(cache.lock);
            cache.spans[path] = span;
        }
    }
    std::stable_sort(result.events.begin(), result.events.end(),
                     [](const SystemEvent& a, const SystemEvent& b) { return a.start < b.start; });
    return result;
}

} // namespace sorvel::platform::VdirCalendars
