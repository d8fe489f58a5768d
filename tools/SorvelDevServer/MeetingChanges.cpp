/*
 * Derives a change feed entry from a meetings request and the answer it got. A successful request
 * other than GET below /api/meetings/ is sorted by its number of path segments and its method, and
 * the meeting id comes from the path or from the answer's JSON. No state is kept between calls.
 */
#include "MeetingChanges.h"

#include <QUrl>
#include <nlohmann/json.hpp>

namespace sorvel::devserver {

namespace {

using nlohmann::json;

// The chunks are joined first, since one JSON value may be spread over several. Text that does not
// parse gives a discarded value instead of an exception, and textAt reads that as empty.
json bodyOf(const doubles::HttpResponse& response) {
    QByteArray bytes;
    for (const auto& chunk : response.body) bytes += chunk.data;
    return json::parse(bytes.toStdString(), nullptr, false);
}

QString textAt(const json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return {};
    return QString::fromStdString(object[key].get<std::string>());
}

} // namespace

std::optional<MeetingChange> meetingChangeOf(const doubles::HttpRequest& request, const QByteArray& path,
                                             const doubles::HttpResponse& response) {
    static const QByteArray root = "/api/meetings/";
    if (response.status < 200 || response.status >= 300 || !path.startsWith(root) || request.method == "GET") return std::nullopt;
    const QList<QByteArray> segments = path.mid(root.size()).split('/');
    const json body = bodyOf(response);
    // Has to come before the general one-segment case, which would take "import" for a meeting id
    // and give nothing for a POST.
    if (segments.size() == 1 && segments[0] == "import" && request.method == "POST") {
        const QString id = textAt(body.value("import", json::object()), "meeting_id");
        if (!id.isEmpty()) return MeetingChange{QStringLiteral("meeting.created"), id};
        return std::nullopt;
    }
    if (segments.size() == 1 && segments[0] != "draft") {
        // The id is percent-encoded in the path: "m%201" becomes "m 1".
        const QString id = QUrl::fromPercentEncoding(segments[0]);
        if (request.method == "DELETE") return MeetingChange{QStringLiteral("meeting.deleted"), id};
        if (request.method == "PATCH") return MeetingChange{QStringLiteral("meeting.updated"), id};
        return std::nullopt;
    }
    // A follow-up such as POST m1/summary takes the id from its answer, not from the path; an
    // answer without one makes no entry.
    if (segments.size() == 2 && request.method == "POST" && segments[1] != "transcription-error") {
        const QString id = textAt(body, "id");
        if (!id.isEmpty()) return MeetingChange{QStringLiteral("meeting.updated"), id};
    }
    return std::nullopt;
}

} // namespace sorvel::devserver
