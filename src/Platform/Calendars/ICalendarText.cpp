/*
 * Writes iCalendar text and changes the times of an event in an existing file. event() composes a
 * new object line by line, passing free text through escaped() and every line through folded().
 * moved() instead parses the whole file with libical, edits the one matching event in the tree and
 * prints the tree again, so the other components and properties are carried along. Both write
 * times in UTC.
 */
#include "Platform/Calendars/ICalendarText.h"

#include "Platform/Calendars/VdirReading.h"

#include <QTimeZone>
#include <memory>

namespace sorvel::platform::ICalendarText {

QString escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char(',')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\\n");
            // CRLF is one break: the LF is skipped here, or it would add a second "\n" on the next
            // round.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

// 200 ASCII bytes come out as pieces of 75, 74 and 51 bytes, the last two behind a space. The
// length is counted in UTF-8 bytes, not characters.
QByteArray folded(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    QByteArray out;
    qsizetype start = 0;
    // The first line holds 75 octets, each continuation a space and 74 more.
    qsizetype room = 75;
    while (bytes.size() - start > room) {
        qsizetype cut = start + room;
        // Step back off continuation bytes (10xxxxxx) so the character stays whole.
        while (cut > start && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        out += bytes.mid(start, cut - start);
        out += "\r\n ";
        start = cut;
        room = 74;
    }
    out += bytes.mid(start);
    out += "\r\n";
    return out;
}

QString utc(const QDateTime& time) {
    return time.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// Only the title and the notes are escaped; the UID goes in as given, so the caller has to vet it
// first.
QByteArray event(const QString& uid, const QString& title, const QDateTime& start, int minutes,
                 const std::optional<QString>& notes, const QDateTime& stamp) {
    QByteArray out;
    const auto line = [&out](const QString& text) { out += folded(text); };
    line(QStringLiteral("BEGIN:VCALENDAR"));
    line(QStringLiteral("VERSION:2.0"));
    line(QStringLiteral("PRODID:-//SORVEL//Proto//RU"));
    line(QStringLiteral("BEGIN:VEVENT"));
    line(QStringLiteral("UID:") + uid);
    line(QStringLiteral("DTSTAMP:") + utc(stamp));
    line(QStringLiteral("DTSTART:") + utc(start));
    // Widened to 64 bits before multiplying, so a large minute count does not overflow int.
    line(QStringLiteral("DTEND:") + utc(start.addSecs(qint64(minutes) * 60)));
    line(QStringLiteral("SUMMARY:") + escaped(title));
    if (notes && !notes->isEmpty()) line(QStringLiteral("DESCRIPTION:") + escaped(*notes));
    line(QStringLiteral("END:VEVENT"));
    line(QStringLiteral("END:VCALENDAR"));
    return out;
}

namespace {

// Whole seconds only: milliseconds are dropped. The 0 marks a date with a time rather than an
// all-day date.
icaltimetype icalUtc(const QDateTime& time) {
    return icaltime_from_timet_with_zone(time_t(time.toSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone());
}

// The property set to the UTC time: the first of its kind keeps its place, without a zone of its
// own; any further one of that kind goes.
void setTime(icalcomponent* event, icalproperty_kind kind, const icaltimetype& value) {
    icalproperty* property = icalcomponent_get_first_property(event, kind);
    if (!property) {
        property = icalproperty_new(kind);
        icalcomponent_add_property(event, property);
    }
    // A leftover TZID would contradict the UTC value, and a leftover VALUE=DATE would declare an
    // all-day date in front of a date with a time.
    icalproperty_remove_parameter_by_kind(property, ICAL_TZID_PARAMETER);
    icalproperty_remove_parameter_by_kind(property, ICAL_VALUE_PARAMETER);
    icalvalue* time = icalvalue_new_datetime(value);
    icalproperty_set_value(property, time);
    for (icalproperty* more = icalcomponent_get_next_property(event, kind); more;) {
        // The next property is fetched before the current one is freed, because the walk keeps its
        // position inside the component.
        icalproperty* next = icalcomponent_get_next_property(event, kind);
        icalcomponent_remove_property(event, more);
        icalproperty_free(more);
        more = next;
    }
}

void removeAll(icalcomponent* event, icalproperty_kind kind) {
    // Starts again from the first match each time, so removing properties cannot upset a walk in
    // progress.
    while (icalproperty* property = icalcomponent_get_first_property(event, kind)) {
        icalcomponent_remove_property(event, property);
        icalproperty_free(property);
    }
}

} // namespace

std::optional<QByteArray> moved(const QByteArray& file, const QString& uid, const QDateTime& start, int minutes,
                                const QDateTime& stamp) {
    namespace Vdir = VdirCalendars;
    // libical would carry other bytes through, but every reader of ours shows them replaced.
    if (file.isEmpty() || file.size() > Vdir::fileBytes || file.contains('\0') || !file.isValidUtf8())
        return std::nullopt;
    ReadBudget budget(Vdir::fileBudget);
    const Vdir::Parsed read = Vdir::parsed(file, &budget);
    // The tree belongs to `read`; `event` below is a bare pointer into it, so `read` must live
    // until the text is printed.
    const Vdir::Tree& root = read.root;
    if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT) return std::nullopt;
    // A line libical could not make sense of would come back as an error line of its own.
    if (icalcomponent_count_errors(root.get()) > 0) return std::nullopt;
    icalcomponent* event = nullptr;
    const QByteArray wanted = uid.toUtf8();
    for (icalcomponent* each = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); each && !event;
         each = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
        const char* own = icalcomponent_get_uid(each);
        // A series may hold several events with one UID. Those with a RECURRENCE-ID replace single
        // instances; the first one without it is the event to move.
        if (own && wanted == own && !icalcomponent_get_first_property(each, ICAL_RECURRENCEID_PROPERTY)) event = each;
    }
    if (!event) return std::nullopt;
    setTime(event, ICAL_DTSTART_PROPERTY, icalUtc(start));
    // iCalendar forbids DURATION beside DTEND, so it goes before the end is set.
    removeAll(event, ICAL_DURATION_PROPERTY);
    setTime(event, ICAL_DTEND_PROPERTY, icalUtc(start.addSecs(qint64(minutes) * 60)));
    setTime(event, ICAL_DTSTAMP_PROPERTY, icalUtc(stamp));
    char* text = icalcomponent_as_ical_string_r(root.get());
    if (!text) return std::nullopt;
    // Copied before the buffer is released, as the _r call hands its ownership to the caller.
    QByteArray out(text);
    icalmemory_free_buffer(text);
    return out;
}

} // namespace sorvel::platform::ICalendarText
