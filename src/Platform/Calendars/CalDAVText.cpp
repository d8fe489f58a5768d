/*
 * Writes the XML bodies of two CalDAV requests and picks calendars and events out of the answers
 * by plain string search. calendars() cuts a PROPFIND answer into response blocks, reads each with
 * value() and lets safePath() judge the address. parse() cuts out each iCalendar object, undoes
 * the XML entities and hands the text to VdirCalendars::parse, so events from a server go through
 * the same reader as local files. The functions share no state beyond what the caller passes in.
 */
#include "Platform/Calendars/CalDAVText.h"

#include "Platform/Calendars/ICalendarText.h"
#include "Platform/Calendars/VdirCalendars.h"

#include <QStringList>

namespace sorvel::platform::CalDAVText {

namespace {

// "&amp;" has to come last. The text "&amp;lt;" stands for the literal "&lt;"; decoding the
// ampersand first would turn it into "<". The carriage return is recognised only in the three
// spellings listed.
QString xmlText(QString text) {
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&#13;"), QStringLiteral("\r"));
    text.replace(QStringLiteral("&#xD;"), QStringLiteral("\r"));
    text.replace(QStringLiteral("&#xd;"), QStringLiteral("\r"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

} // namespace

QString propfindBody() {
    return QStringLiteral("<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">\n"
                          "  <d:prop><d:resourcetype/><d:displayname/></d:prop>\n"
                          "</d:propfind>");
}

// The two-argument arg() fills each marker wherever it occurs, so the expansion range and the
// filter range are the same stretch.
QString calendarQueryBody(const QDateTime& from, const QDateTime& to) {
    const QString start = ICalendarText::utc(from);
    const QString end = ICalendarText::utc(to);
    return QStringLiteral(
               "<c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">\n"
               "  <d:prop><c:calendar-data><c:expand start=\"%1\" end=\"%2\"/></c:calendar-data></d:prop>\n"
               "  <c:filter>\n"
               "    <c:comp-filter name=\"VCALENDAR\">\n"
               "      <c:comp-filter name=\"VEVENT\">\n"
               "        <c:time-range start=\"%1\" end=\"%2\"/>\n"
               "      </c:comp-filter>\n"
               "    </c:comp-filter>\n"
               "  </c:filter>\n"
               "</c:calendar-query>")
        .arg(start, end);
}

QStringList responses(const QString& answer) {
    QStringList pieces = answer.split(QStringLiteral("<response"));
    // split() gives at least one piece even for an empty answer, so removeFirst() has something to
    // remove. That piece is what stands before the first marker.
    pieces.removeFirst();
    return pieces;
}

// The opening tag must match exactly, without attributes. The unprefixed form is tried first and
// "<d:name>" only when that is absent; the closing tag is chosen the same way, independently of
// the opening one. An empty element gives an empty string, a missing one gives nothing.
std::optional<QString> value(const QString& name, const QString& text) {
    QString open = QLatin1Char('<') + name + QLatin1Char('>');
    qsizetype start = text.indexOf(open);
    if (start < 0) {
        open = QStringLiteral("<d:") + name + QLatin1Char('>');
        start = text.indexOf(open);
    }
    if (start < 0) return std::nullopt;
    start += open.size();
    qsizetype end = text.indexOf(QStringLiteral("</") + name + QLatin1Char('>'));
    if (end < 0) end = text.indexOf(QStringLiteral("</d:") + name + QLatin1Char('>'));
    if (end < 0 || end < start) return std::nullopt;
    return text.mid(start, end - start).trimmed();
}

// "@", "?" and "#" are refused anywhere in the path, not only at its start, as are control
// characters. A single "/" passes.
bool safePath(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QStringLiteral("//")) ||
        path.contains(QStringLiteral("..")) || path.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('@') || c == QLatin1Char('?') ||
            c == QLatin1Char('#'))
            return false;
    return true;
}

QList<RemoteCalendar> calendars(const QString& answer, bool* cut) {
    QList<RemoteCalendar> found;
    if (cut) *cut = false;
    // Block by block, so an answer of tiny blocks is not first made into a list of them all.
    const QString marker = QStringLiteral("<response");
    for (qsizetype at = answer.indexOf(marker); at >= 0;) {
        const qsizetype next = answer.indexOf(marker, at + marker.size());
        // The block runs from behind this marker to the next one. With markers at 0 and 100 and a
        // marker of 9 characters, it is 91 characters from position 9; the last block takes the
        // rest.
        const QString block = answer.mid(at + marker.size(), next < 0 ? -1 : next - at - marker.size());
        // Moved on before the checks below, since each "continue" relies on it to make progress.
        at = next;
        if (!block.contains(QStringLiteral("<cal:calendar")) &&
            !block.contains(QStringLiteral("<C:calendar")) && !block.contains(QStringLiteral(":calendar/>")))
            continue;
        const std::optional<QString> href = value(QStringLiteral("href"), block);
        if (!href || !href->endsWith(QLatin1Char('/')) || !safePath(*href)) continue;
        // Tested only once a further valid calendar has turned up: exactly perAccount calendars
        // leave `cut` false, one more sets it.
        if (found.size() == RemoteCalendar::perAccount) {
            if (cut) *cut = true;
            break;
        }
        const std::optional<QString> title = value(QStringLiteral("displayname"), block);
        found.append(
            {*href, title && !title->isEmpty() ? xmlText(*title) : QStringLiteral("Календарь"), false});
    }
    return found;
}

QList<SystemEvent> parse(const QString& answer, const QDateTime& from, const QDateTime& to,
                         QList<ReadNote>* skipped, const QString& source, const ReadBudget::Clock& clock) {
    QList<SystemEvent> events;
    bool full = false;
    // One budget spans all objects of the answer, so many small objects cannot together take
    // longer than a single file may.
    ReadBudget budget(VdirCalendars::fileBudget, clock);
    const QString begin = QStringLiteral("BEGIN:VCALENDAR");
    const QString end = QStringLiteral("END:VCALENDAR");
    for (qsizetype at = answer.indexOf(begin); at >= 0; at = answer.indexOf(begin, at)) {
        if (full) break;
        if (budget.spent()) {
            if (skipped) skipped->append(budget.spentNote(source));
            break;
        }
        const qsizetype stop = answer.indexOf(end, at);
        // An object without its end line is dropped, along with whatever follows it.
        if (stop < 0) break;
        const QString object = xmlText(answer.mid(at, stop + end.size() - at));
        at = stop + end.size();
        for (SystemEvent event :
             VdirCalendars::parse(object.toUtf8(), QString(), from, to, skipped, source, budget)) {
            // Full is set by the first event past the limit, so an answer with exactly
            // eventsPerFile events leaves no note.
            if (events.size() >= VdirCalendars::eventsPerFile) {
                full = true;
                break;
            }
            // The record's id is the UID itself (and the instance), without the folder part.
            if (event.id.startsWith(QLatin1Char('/'))) event.id = event.id.mid(1);
            event.fromSorvel = false;
            events.append(event);
        }
    }
    if (full && skipped)
        skipped->append({QStringLiteral("file|") + source,
                         QStringLiteral("календари: %1: больше %2 событий за день - показаны первые %2")
                             .arg(source)
                             .arg(VdirCalendars::eventsPerFile)});
    return events;
}

} // namespace sorvel::platform::CalDAVText
