/*
 * Keeps notifications for each account, lists them in pages, marks them read and tells open event
 * streams about each change. post() and the marking branches of answer() first change m_items and
 * then call push(), so a client that reloads on an event finds the new state. Streams join through
 * answer() and leave during a later push(). save() and restore() cover the items and the serial,
 * not the streams.
 */
#include "NotificationBoard.h"

#include "ServerDoubles/JsonAnswer.h"

#include <QUrlQuery>

namespace sorvel::devserver {
namespace {

using nlohmann::json;
namespace A = doubles::JsonAnswer;

// Converted to UTC first, so the text ends in Z whatever zone the clock gives; ISODate has whole
// seconds.
QString stamp(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate);
}

} // namespace

// An empty function, the default argument, is replaced by the system clock, so m_now can be called
// without a check.
NotificationBoard::NotificationBoard(std::function<QDateTime()> now)
    : m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); }) {}

void NotificationBoard::post(const QString& account, const QString& kind, const QString& title, const QString& body,
                             json payload) {
    // The serial is shared by all accounts, so an id is not used twice on the board; the first one
    // is ntf-1.
    json item{{"id", "ntf-" + std::to_string(++m_serial)},
              {"kind", kind.toStdString()},
              {"title", title.toStdString()},
              {"body", body.toStdString()},
              {"graph_id", nullptr},
              {"payload", std::move(payload)},
              {"is_read", false},
              {"is_resolved", false},
              {"created_at", stamp(m_now()).toStdString()},
              {"read_at", nullptr},
              {"resolved_at", nullptr}};
    m_items[account].push_back(item);
    push(account, "notification", item);
}

void NotificationBoard::push(const QString& account, const QByteArray& event, const json& data) {
    auto& streams = m_streams[account];
    // Closed streams are dropped here and nowhere else, so one stays in the list until the
    // account's next event.
    std::erase_if(streams, [](const auto& stream) { return stream->closedByClient(); });
    // The blank line ends the event. dump() without indentation gives a single line, with line
    // breaks inside strings escaped, so one data field is enough: "event: read", then "data:
    // {"id":"ntf-3"}".
    const QByteArray block = "event: " + event + "\ndata: " + QByteArray::fromStdString(data.dump()) + "\n\n";
    for (const auto& stream : streams)
        stream->write(block);
}

std::optional<doubles::HttpResponse> NotificationBoard::answer(const doubles::HttpRequest& request,
                                                               const QByteArray& path, const QString& account) {
    if (!path.startsWith("/api/notifications")) return std::nullopt;
    auto& items = m_items[account];
    if (path == "/api/notifications") {
        if (request.method != "GET") return A::detail(405, "Method not allowed");
        const QUrlQuery query(QString::fromUtf8(request.query()));
        bool ok = false;
        // The limit is required: a missing one does not convert and is refused like 0 or 101. A
        // missing cursor converts to 0, the first page.
        const int limit = query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit < 1 || limit > 100) return A::detail(400, "limit must be from 1 to 100");
        const bool onlyUnread = query.queryItemValue(QStringLiteral("only_unread")) == QLatin1String("true");
        // The cursor is the position, newest first, where the page starts.
        const int start = query.queryItemValue(QStringLiteral("cursor")).toInt();
        json page = json::array();
        int unread = 0;
        int position = 0;
        std::optional<int> next;
        // The loop runs on after the page is full, because unread_count covers all of the
        // account's items, whatever the page or filter.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            const bool read = (*it)["is_read"].get<bool>();
            if (!read) ++unread;
            if (onlyUnread && read) continue;
            // With five items, limit 2 and cursor 2, positions 2 and 3 fill the page and position
            // 4 becomes next_cursor. Items skipped by only_unread take no position, so a cursor
            // belongs to the filter it was made with.
            if (position >= start && int(page.size()) < limit) page.push_back(*it);
            else if (position >= start && !next) next = position;
            ++position;
        }
        json body{{"items", page}, {"unread_count", unread}, {"next_cursor", nullptr}};
        if (next) body["next_cursor"] = std::to_string(*next);
        return A::of(body);
    }
    if (path == "/api/notifications/stream") {
        if (request.method != "GET") return A::detail(405, "Method not allowed");
        auto stream = std::make_shared<doubles::HttpStream>();
        // A line starting with a colon is a comment in the event stream format, so clients get
        // bytes at once but no event.
        stream->write(": connected\n\n");
        m_streams[account].push_back(stream);
        return doubles::HttpResponse::eventStream(stream);
    }
    if (path == "/api/notifications/read-all") {
        if (request.method != "POST") return A::detail(405, "Method not allowed");
        int updated = 0;
        // Items already read are passed over, which keeps their first read_at and leaves them out
        // of the count. The event goes out even when the count is 0.
        for (json& item : items)
            if (!item["is_read"].get<bool>()) {
                item["is_read"] = true;
                item["read_at"] = stamp(m_now()).toStdString();
                ++updated;
            }
        push(account, "read_all", json::object());
        return A::of(json{{"updated_count", updated}});
    }
    if (path.endsWith("/read") && request.method == "PATCH") {
        // 19 is the length of "/api/notifications/" and 5 that of "/read". For
        // "/api/notifications/ntf-3/read", 29 long, this takes 5 characters from 19: "ntf-3".
        const QByteArray segment = path.mid(19, path.size() - 19 - 5);
        const std::string id = QByteArray::fromPercentEncoding(segment).toStdString();
        for (json& item : items)
            if (item["id"] == id) {
                // Marking a read item again returns it unchanged, with no second event.
                if (!item["is_read"].get<bool>()) {
                    item["is_read"] = true;
                    item["read_at"] = stamp(m_now()).toStdString();
                    push(account, "read", json{{"id", id}});
                }
                return A::of(item);
            }
        return A::detail(404, "Not found");
    }
    return A::detail(404, "Not found");
}

json NotificationBoard::save() const {
    json accounts = json::object();
    for (const auto& [account, items] : m_items)
        accounts[account.toStdString()] = items;
    return json{{"serial", m_serial}, {"accounts", accounts}};
}

void NotificationBoard::restore(const json& state) {
    m_items.clear();
    // The serial goes on from the saved one: after 7 the next id is ntf-8, so restored ids are not
    // given out again.
    m_serial = state.value("serial", qint64(0));
    // Held in a local because items() refers to the object it is called on; a temporary would be
    // gone before the loop ran.
    const json accounts = state.value("accounts", json::object());
    for (const auto& [account, items] : accounts.items())
        m_items[QString::fromStdString(account)] = items.get<std::vector<json>>();
}

} // namespace sorvel::devserver
