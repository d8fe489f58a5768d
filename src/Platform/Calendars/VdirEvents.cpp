/*
 * Turns the bytes of one iCalendar text into events for the stretch [from, to). parseText() drives
 * the work: it drops costly time zones before any time is converted, groups events by UID into a
 * master and its overrides, and handles the overrides first so that the instances they replace are
 * known when the series is expanded. stampOf() reads a date property and goes through zoneOf() and
 * toQt() to local time. A Reading carries notes and the time budget through the steps, and an
 * optional FileSpan gathers what the file covers for the cache in read().
 */
#include "Platform/Calendars/VdirReading.h"

#include <QUuid>
#include <algorithm>
#include <limits>
#include <map>

// The events of one iCalendar text: its zones bounded, each event's times, texts and length, and a
// series' instances made into events of their own.

namespace sorvel::platform::VdirCalendars {

namespace {

// A slash inside the name is allowed, as in "Europe/Berlin"; a leading one would make the path
// absolute.
bool zoneName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1String("..")) ||
        name.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    return true;
}

} // namespace

// Looks for the zone in a fixed order: UTC, the definition in the file itself, libical's built-in
// zones, then Qt's. The result stays empty for a time without a TZID or with an unknown one, and
// toQt() then takes the time as local.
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
    // A bare event has no calendar around it, so its TZID can only be resolved through the zone
    // databases.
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

// Gives nothing for a null or invalid time, which callers treat as a property that is not there.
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
    // With no zone found the clock reading is kept as local time: 09:00 stays 09:00 in whatever
    // zone the computer is set to.
    return QDateTime(date, time);
}

// The stretch is half-open. For [1000, 2000), an event at 900 lasting 100 s ends at 1000 and is
// out, one lasting 101 s is in, and one starting at 2000 is out. An event with no length or a
// negative one counts as a point, so at 1000 it is in.
bool overlaps(const QDateTime& start, qint64 length, const QDateTime& from, const QDateTime& to) {
    if (start >= to) return false;
    if (length <= 0) return start >= from;
    return start.addSecs(length) > from;
}

namespace {

Stamp stampOf(icalcomponent* event, icalproperty_kind kind, icalcomponent* calendar) {
    Stamp stamp;
    icalproperty* property = icalcomponent_get_first_property(event, kind);
    if (!property) return stamp;
    icalvalue* value = icalproperty_get_value(property);
    if (!value) return stamp;
    stamp.value = icalvalue_get_datetime(value);
    // A date without a time leaves `time` empty. Callers test `time`, and this is how all-day
    // events drop out.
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
    // The characters belong to libical's component, so they are copied into a QString before the
    // tree can be freed.
    return value ? QString::fromUtf8(value) : QString();
}

bool cancelled(icalcomponent* event) {
    // The property is looked for first, so an event without a STATUS is plainly not cancelled.
    return icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY) &&
           icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED;
}

// The length of the event in seconds: DTEND, else DURATION, else none.
qint64 lengthOf(icalcomponent* event, icalcomponent* calendar, const QDateTime& start) {
    const Stamp end = stampOf(event, ICAL_DTEND_PROPERTY, calendar);
    // An end before the start gives a negative length. overlaps() and the span treat it as zero,
    // and minutesBetween() raises it to five minutes. A date-only DTEND has no time and falls
    // through to DURATION.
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
    // No pattern in the service table holds a space, so joining with one cannot create a match
    // across two fields. When several services are named, the table's order decides, not the
    // field's.
    made.call = SystemEvent::callService(texts.join(QLatin1Char(' ')));
    // The mark has to be the last thing in the notes; trailing blanks and line breaks are ignored.
    made.fromSorvel = notes.trimmed().endsWith(ownMark);
    return made;
}

// Written in UTC so that an instance keeps its id when the computer's zone changes: 09:00 at UTC+3
// ends in T060000Z.
QString instanceStamp(const QDateTime& start) {
    return start.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// A zone whose changes libical can expand cheaply: it expands every rule from the observance's
// start (often 1601) to years ahead, so a rule firing by the second would fill memory. Real zones
// change by yearly rules of one month and one weekday or a week of days.
bool tameZone(icalcomponent* zone) {
    // Counted over all observances of the zone together: standard and daylight time with one rule
    // each make two.
    int rules = 0;
    for (icalcomponent* observance = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); observance;
         observance = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT))
        for (icalproperty* property = icalcomponent_get_first_property(observance, ICAL_RRULE_PROPERTY);
             property; property = icalcomponent_get_next_property(observance, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype rule = icalproperty_get_rrule(property);
            // "The last Sunday of October" lists one month and one weekday and passes; a rule
            // listing two months fails. Up to seven month days are allowed, because "the Sunday
            // from the 8th to the 14th" lists that many.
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

// Drops the zones libical could not expand cheaply, and those past the bound; their times fall back
// to the zone database's zone of that name.
void tameZones(icalcomponent* calendar, Reading& reading) {
    // Collected first and removed after the loop, because libical keeps the loop's position inside
    // the component and a removal midway would disturb it.
    QList<icalcomponent*> dropped;
    int zones = 0;
    for (icalcomponent* zone = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT); zone;
         zone = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT))
        if (++zones > zonesPerFile || !tameZone(zone)) dropped.append(zone);
    for (icalcomponent* zone : dropped) {
        // Detached before it is freed, or the calendar would keep a pointer to it and reach it
        // again when the whole tree is released.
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

} // namespace

QList<SystemEvent> parseText(const QByteArray& bytes, const QString& folder, const QDateTime& from,
                             const QDateTime& to, Reading& reading, FileSpan* span) {
    // An empty span has its ends reversed, so the first event covered sets both. If nothing is
    // covered it stays reversed, which read() takes as lying outside any stretch.
    if (span) {
        span->always = false;
        span->first = std::numeric_limits<qint64>::max();
        span->last = std::numeric_limits<qint64>::min();
    }
    // Called for overrides and single events even when they lie outside [from, to), since the
    // cache needs the extent of the whole file. A start at 1000 with 600 s widens the span to take
    // in 1000 to 1600.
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
    const Parsed text = parsed(bytes, reading.budget);
    // A text that broke a bound or ran out of time gives no events at all. `always` keeps the
    // cache from passing it over next time.
    if (text.breach || text.outOfTime) {
        if (text.breach) reading.note(text.breach->key + QLatin1Char('|') + reading.name, text.breach->words);
        if (text.outOfTime) reading.outOfTime();
        if (span) span->always = true;
        return events;
    }
    const Tree& root = text.root;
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
    // A VCALENDAR with no events is a valid empty answer; a root that is neither a calendar nor an
    // event counts as unread.
    if (all.isEmpty() && icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT) return unread();

    // Series by UID, in file order: the master and the overrides of its instances.
    struct Series {
        icalcomponent* master = nullptr;
        QList<icalcomponent*> overrides;
    };
    // The map sorts by UID, so file order is kept apart. It decides which events are reached
    // before the bound or the budget stops the loop.
    QList<QString> order;
    std::map<QString, Series> series;
    for (icalcomponent* event : all) {
        const char* rawUID = icalcomponent_get_uid(event);
        QString uid = rawUID ? QString::fromUtf8(rawUID) : QString();
        // Each event without a UID gets a random one, so that such events are not merged into one
        // series. Their ids hold for this read only.
        if (uid.isEmpty()) uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (!safeName(uid)) {
            reading.note(QStringLiteral("uid|") + reading.name,
                         QStringLiteral("событие с недопустимым UID пропущено"));
            continue;
        }
        if (!series.count(uid)) order.append(uid);
        Series& entry = series[uid];
        // RECURRENCE-ID marks an override. Of several events with one UID and no RECURRENCE-ID,
        // the first becomes the master and the others are ignored.
        if (icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY))
            entry.overrides.append(event);
        else if (!entry.master)
            entry.master = event;
    }

    // Once the file has given its bound of events, the rest of it is not read.
    bool full = false;
    // `full` is set by the first event that no longer fits, so a file giving exactly 1,000 events
    // is not reported as cut.
    const auto keep = [&](SystemEvent event) {
        if (events.size() < eventsPerFile)
            events.append(std::move(event));
        else
            full = true;
    };
    for (const QString& uid : order) {
        // Stopping here leaves later series out of the span, so the file must be read again
        // whatever stretch is asked for.
        if (full || reading.outOfTime()) {
            if (span) span->always = true;
            break;
        }
        const Series& entry = series[uid];
        const QString baseID = folder + QLatin1Char('/') + uid;
        std::set<qint64> replaced;
        for (icalcomponent* moved : entry.overrides) {
            const Stamp original = stampOf(moved, ICAL_RECURRENCEID_PROPERTY, calendar);
            // Noted before the checks below, so an override that is cancelled or has no timed
            // start still removes the instance it stands for.
            if (original.time) replaced.insert(original.time->toSecsSinceEpoch());
            const Stamp start = stampOf(moved, ICAL_DTSTART_PROPERTY, calendar);
            if (!start.time || cancelled(moved)) continue;
            const qint64 length = lengthOf(moved, calendar, *start.time);
            cover(*start.time, length);
            if (!overlaps(*start.time, length, from, to)) continue;
            // The id carries the instance's original start: one moved from 09:00 to 11:00 keeps
            // the id of 09:00. Without a readable original time its own start is used.
            keep(record(moved, baseID + QLatin1Char('/') + instanceStamp(original.time.value_or(*start.time)),
                        *start.time, length));
        }
        // A cancelled master ends its own instances, but overrides kept above stay in the result.
        if (!entry.master || cancelled(entry.master)) continue;
        const Stamp start = stampOf(entry.master, ICAL_DTSTART_PROPERTY, calendar);
        if (!start.time) continue; // all-day or without a start
        const qint64 length = lengthOf(entry.master, calendar, *start.time);
        const bool recurring = icalcomponent_get_first_property(entry.master, ICAL_RRULE_PROPERTY) ||
                               icalcomponent_get_first_property(entry.master, ICAL_RDATE_PROPERTY);
        // A series is not given to cover(), so the span says nothing of its reach; the file has to
        // be parsed on every read.
        if (recurring && span) span->always = true;
        if (!recurring) {
            cover(*start.time, length);
            if (overlaps(*start.time, length, from, to))
                keep(record(entry.master, baseID, *start.time, length));
            continue;
        }
        // Instances share the master's texts and length and differ only in start. `replaced` goes
        // along so that an overridden instance does not appear a second time.
        for (const qint64 secs :
             instancesOf(entry.master, calendar, start, length, replaced, from, to, uid, reading)) {
            const QDateTime when = QDateTime::fromSecsSinceEpoch(secs);
            keep(record(entry.master, baseID + QLatin1Char('/') + instanceStamp(when), when, length));
        }
    }
    // Noted once after the loop, however many events did not fit.
    if (full)
        reading.note(QStringLiteral("file|") + reading.name,
                     QStringLiteral("больше %1 событий за день - показаны первые %1").arg(eventsPerFile));
    return events;
}

} // namespace sorvel::platform::VdirCalendars
