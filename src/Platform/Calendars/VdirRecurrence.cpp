#include "Platform/Calendars/VdirReading.h"

#include <algorithm>

// A series walked over a stretch: its rules from near the stretch and no further, its RDATEs and
// EXDATEs, within the bounds of work a hostile file may ask for.

namespace sorvel::platform::VdirCalendars {

int listed(const short* values, int size) {
    int count = 0;
    while (count < size && values[count] != ICAL_RECURRENCE_ARRAY_MAX)
        ++count;
    return count;
}

namespace {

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

} // namespace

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

} // namespace sorvel::platform::VdirCalendars
