/*
 * Serves a small CalDAV home for one fixed login. answer() shows the password page freely, asks
 * for Basic credentials below "/calendars/" and then picks by method: PROPFIND lists the
 * calendars, REPORT returns events, PUT and DELETE change m_events. Events are keyed by their full
 * path, so the path prefix alone decides which calendar an event belongs to.
 */
#include "CalendarServer.h"

#include <QUrl>

namespace sorvel::devserver {

namespace {

// The "@" of the login becomes %40. Paths are compared with this byte for byte, so a path with a
// bare "@" does not match.
QByteArray home() {
    return "/calendars/" + QUrl::toPercentEncoding(QString::fromLatin1(CalendarServer::login)) + "/";
}

// 207 is WebDAV's Multi-Status, which fits the multistatus bodies built below.
HttpResponse xml(const QByteArray& body, int status = 207) {
    return HttpResponse::text(body, status, "application/xml; charset=utf-8");
}

// "&" has to be replaced first; otherwise the "&lt;" made from "<" would turn into "&amp;lt;".
QByteArray escaped(QByteArray text) {
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
}

// Every working day at 11:00 Moscow time since the start of 2026, left for the client to expand.
const QByteArray standup =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//SORVEL//DevServer//RU\r\nBEGIN:VEVENT\r\n"
    "UID:dev-standup\r\nDTSTART;TZID=Europe/Moscow:20260105T110000\r\n"
    "DTEND;TZID=Europe/Moscow:20260105T111500\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR\r\n"
    "SUMMARY:Созвон команды (Яндекс)\r\nLOCATION:https://telemost.yandex.ru/j/dev\r\n"
    "ATTENDEE:mailto:anna@example.com\r\nATTENDEE:mailto:boris@example.com\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n";

} // namespace

bool CalendarServer::authorised(const HttpRequest& request) const {
    const std::optional<QByteArray> header = request.header("Authorization");
    return header && *header == "Basic " + (QByteArray(login) + ':' + password).toBase64();
}

std::optional<HttpResponse> CalendarServer::answer(const HttpRequest& request) {
    const QByteArray path = request.path();
    // Stands before the authorisation check, so the page that tells the credentials opens without
    // them.
    if (request.method == "GET" && path == passwordPage)
        return HttpResponse::text(
            QByteArray("<!doctype html><meta charset=utf-8><title>Пароли приложений</title>"
                       "<p>Календарь CalDAV на сервере разработки: логин <b>") +
                login + "</b>, пароль приложения <b>" + password + "</b>.</p>",
            200, "text/html; charset=utf-8");
    if (!path.startsWith("/calendars/")) return std::nullopt;
    if (!authorised(request)) {
        HttpResponse refused = HttpResponse::text("Unauthorized", 401);
        // The challenge tells a client that first asks without credentials to repeat the request
        // with Basic ones.
        refused.headers.append(
            qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"CalDAV\"")));
        return refused;
    }
    // Only the home itself can be discovered. As this precedes the next check, a PROPFIND
    // elsewhere gets 404 where other methods outside the home get 403.
    if (request.method == "PROPFIND") return path == home() ? discovery() : xml("", 404);
    if (!path.startsWith(home())) return HttpResponse::text("Forbidden", 403);
    if (request.method == "REPORT") return report(path);
    if (request.method == "PUT") {
        // Must be read before the assignment, which creates the entry: a new path answers 201, an
        // overwritten one 204.
        const bool replaced = m_events.count(path) > 0;
        m_events[path] = request.body;
        return HttpResponse::text("", replaced ? 204 : 201);
    }
    if (request.method == "DELETE") return HttpResponse::text("", m_events.erase(path) ? 204 : 404);
    return HttpResponse::text("Method not allowed", 405);
}

HttpResponse CalendarServer::discovery() const {
    const QByteArray base = home();
    return xml(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<multistatus xmlns=\"DAV:\" "
        "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n"
        "<response><href>" +
        base +
        "</href><propstat><prop><resourcetype><collection/></resourcetype>"
        "</prop></propstat></response>\n"
        "<response><href>" +
        base +
        "events-default/</href><propstat><prop><resourcetype><collection/>"
        "<C:calendar/></resourcetype><displayname>Мои встречи</displayname></prop></propstat></response>\n"
        "<response><href>" +
        base +
        "team/</href><propstat><prop><resourcetype><collection/><C:calendar/>"
        "</resourcetype><displayname>Команда</displayname></prop></propstat></response>\n"
        "</multistatus>");
}

HttpResponse CalendarServer::report(const QByteArray& calendar) const {
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<multistatus xmlns=\"DAV:\" "
                      "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n";
    const auto add = [&body](const QByteArray& href, const QByteArray& ics) {
        body += "<response><href>" + href + "</href><propstat><prop><C:calendar-data>" + escaped(ics) +
                "</C:calendar-data></prop></propstat></response>\n";
    };
    // The daily meeting is not kept in m_events; it joins the answer when the path is exactly this
    // calendar's, with its closing slash.
    if (calendar == home() + "events-default/") add(calendar + "dev-standup.ics", standup);
    // Takes the events whose path begins with the calendar's, so one stored below "team/" does not
    // appear under "events-default/".
    for (const auto& [path, ics] : m_events)
        if (path.startsWith(calendar)) add(path, ics);
    return xml(body + "</multistatus>");
}

} // namespace sorvel::devserver
