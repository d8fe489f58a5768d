/*
 * Appends changes to a list per account and lets clients read it by cursor. record() numbers a
 * change, stores it and writes it to the account's open streams; answer() reads the same list,
 * either as one page or as a replay that goes on as a live stream. The number is shared by all
 * accounts, so the cursors of one account rise but may have gaps.
 */
#include "SyncLog.h"

#include "ServerDoubles/JsonAnswer.h"

#include <QUrlQuery>

namespace sorvel::devserver {
namespace {

using nlohmann::json;
namespace A = doubles::JsonAnswer;

// One server-sent event, ended by the blank line. dump() without indentation escapes line breaks
// inside strings, so the JSON fits on a single data line.
QByteArray eventOf(const json& change) {
    return "event: change\ndata: " + QByteArray::fromStdString(change.dump()) + "\n\n";
}

// Cursors have to be compared as numbers: as text, "10" would sort before "9".
qint64 cursorValue(const json& change) {
    return std::stoll(change["cursor"].get<std::string>());
}

} // namespace

SyncLog::SyncLog(std::function<QDateTime()> now)
    : m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); }) {}

void SyncLog::record(const QString& account, const QString& type, const QString& entityType, const QString& entityID,
                     json payload) {
    // Incremented before use, so the first cursor is "1" and 0 can stand for the start of the log.
    json change{{"cursor", std::to_string(++m_serial)},
                {"type", type.toStdString()},
                {"entity_type", entityType.toStdString()},
                {"entity_id", entityID.toStdString()},
                {"payload", std::move(payload)},
                {"created_at", m_now().toUTC().toString(Qt::ISODate).toStdString()}};
    m_changes[account].push_back(change);
    auto& streams = m_streams[account];
    // Closed streams are dropped here, when the account's next change is logged, and before
    // anything is written to them.
    std::erase_if(streams, [](const auto& stream) { return stream->closedByClient(); });
    for (const auto& stream : streams)
        stream->write(eventOf(change));
}

std::optional<doubles::HttpResponse> SyncLog::answer(const doubles::HttpRequest& request, const QByteArray& path,
                                                     const QString& account) {
    if (path != "/api/sync" && path != "/api/sync/stream") return std::nullopt;
    if (request.method != "GET") return A::detail(405, "Method not allowed");
    const QUrlQuery query(QString::fromUtf8(request.query()));
    const QString cursorText = query.queryItemValue(QStringLiteral("cursor"));
    bool numeric = true;
    // An empty text would fail the conversion, so a missing cursor is handled apart and means
    // everything from the start.
    const qint64 after = cursorText.isEmpty() ? 0 : cursorText.toLongLong(&numeric);
    if (!numeric) return A::detail(400, "cursor must be one this server gave");
    const std::vector<json>& changes = m_changes[account];
    if (path == "/api/sync") {
        bool ok = false;
        const int limit = query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit < 1 || limit > 500) return A::detail(400, "limit must be from 1 to 500");
        json page = json::array();
        bool more = false;
        for (const json& change : changes) {
            if (cursorValue(change) <= after) continue;
            // Tested before adding, so has_more is true only when a further change exists. With
            // cursors 3, 5 and 9, limit 2 from the start gives 3 and 5 and has_more; from 3 it
            // gives 5 and 9 without it.
            if (int(page.size()) == limit) {
                more = true;
                break;
            }
            page.push_back(change);
        }
        // An empty page hands the client's own cursor back, so its position is not lost.
        const std::string last = page.empty() ? cursorText.toStdString() : page.back()["cursor"].get<std::string>();
        return A::of(json{{"cursor", last}, {"has_more", more}, {"changes", page}});
    }
    auto stream = std::make_shared<doubles::HttpStream>();
    stream->write("event: ping\ndata: {}\n\n");
    // The backlog is written before the stream joins m_streams, so changes from record() follow it
    // in order.
    for (const json& change : changes)
        if (cursorValue(change) > after) stream->write(eventOf(change));
    m_streams[account].push_back(stream);
    return doubles::HttpResponse::eventStream(stream);
}

json SyncLog::save() const {
    json accounts = json::object();
    for (const auto& [account, changes] : m_changes)
        accounts[account.toStdString()] = changes;
    return json{{"serial", m_serial}, {"accounts", accounts}};
}

// The serial comes back along with the changes; if it restarted at 0, new changes would get
// cursors that clients have already passed. Open streams are left as they are.
void SyncLog::restore(const json& state) {
    m_changes.clear();
    m_serial = state.value("serial", qint64(0));
    const json accounts = state.value("accounts", json::object());
    for (const auto& [account, changes] : accounts.items())
        m_changes[QString::fromStdString(account)] = changes.get<std::vector<json>>();
}

} // namespace sorvel::devserver
