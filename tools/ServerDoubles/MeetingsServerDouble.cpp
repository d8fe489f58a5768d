/*
 * Plays a meetings server from memory: a draft creates an import job, importing a transcript turns
 * that job into a meeting, and later steps move the meeting on until it is ready. answer() routes
 * each request to a private handler and holds the mutex for the whole of it, so the handlers touch
 * the maps without locking. Jobs and meetings draw their ids from one counter, and the idempotency
 * keys point back to jobs. Tests or an owner can preset, inspect, save and restore the same state
 * through the other public methods, which take the lock themselves.
 */
#include "MeetingsServerDouble.h"

#include "JsonAnswer.h"

#include <QUrl>
#include <type_traits>

namespace sorvel::doubles {
namespace {

using nlohmann::json;

HttpResponse jsonReply(const json& body, int status = 200) {
    return JsonAnswer::of(body, status);
}

HttpResponse badRequest(const char* detail) {
    return JsonAnswer::detail(400, detail);
}

// The fixed summary of an import, from the transcript's opening words.
json fixedSummary(const std::string& transcript);

// Builds a JSON object keyed by the map's ids, the shape restore() reads back. QString values have
// to be converted to UTF-8 strings first; JSON values are copied in as they are. An empty map
// gives {} rather than null.
template <typename Value>
json mapJson(const std::map<QString, Value>& map) {
    json object = json::object();
    for (const auto& [key, value] : map)
        if constexpr (std::is_same_v<Value, QString>)
            object[key.toStdString()] = value.toStdString();
        else
            object[key.toStdString()] = value;
    return object;
}

// The fallback stands in for a missing or non-string member only; an empty string that is present
// comes back empty. A body that is not an object has no members to find, so it yields the fallback
// too.
std::string textOf(const json& body, const char* key, const std::string& fallback = {}) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The text's first characters, never part of one: a cut through UTF-8 would make a body that
// cannot be written.
std::string leadingCharacters(const std::string& text, qsizetype count) {
    // Counting is done in UTF-16 units, where a character outside the basic plane takes two. With
    // count 3 and "ab" followed by an emoji, the cut would fall between the emoji's halves, so end
    // drops to 2 and "ab" is returned.
    const QString whole = QString::fromStdString(text);
    qsizetype end = std::min(count, whole.size());
    if (end > 0 && end < whole.size() && whole.at(end - 1).isHighSurrogate()) --end;
    return whole.left(end).toStdString();
}

// The path's segments below "/api/meetings", each percent-decoded on its own.
QStringList segmentsBelow(const QByteArray& path, const QByteArray& root) {
    // Splitting comes before decoding so that an encoded slash stays inside its segment. Empty
    // pieces are dropped, so "/api/meetings/" gives no segments, just like "/api/meetings".
    QStringList segments;
    for (const QByteArray& raw : path.mid(root.size()).split('/'))
        if (!raw.isEmpty()) segments.append(QUrl::fromPercentEncoding(raw));
    return segments;
}

json fixedSummary(const std::string& transcript) {
    // These four keys are the ones import() reads, so a summariser set in place of this function
    // has to return them as well.
    return json{{"summary", "Обсудили: " + leadingCharacters(transcript, 40)},
                {"key_points", json::array({"Договорились о сроках"})},
                {"action_items", json::array({{{"text", "Разослать итоги"}, {"assignee", "Анна"}}})},
                {"decisions", json::array({"Выпуск в пятницу"})}};
}

// What a meeting keeps of its import's metadata: the count of segments, where the transcript
// came from and which model made it.
json importMetadata(const json& body) {
    // Reads both members without looking for them first, so the caller must have checked that they
    // exist, as import() does. Three segments with {"source": "mic", "model": 7} keep {"segments":
    // 3, "source": "mic"}: a value that is not a string is left out.
    json kept{{"segments", body["segments"].size()}};
    const json& metadata = body["metadata"];
    if (metadata.is_object())
        for (const char* key : {"source", "model"})
            if (metadata.contains(key) && metadata[key].is_string()) kept[key] = metadata[key];
    return kept;
}

} // namespace

// Starts with two graphs, one active and one archived, so "/api/graphs" has something to list
// until setGraphs() or restore() replaces them.
MeetingsServerDouble::MeetingsServerDouble()
    : m_graphs(
          json::array({{{"id", "g-work"}, {"title", "Работа"}, {"episode_count", 12}, {"is_shared", false}},
                       {{"id", "g-old"}, {"title", "Архив"}, {"size", 3}, {"is_archived", true}}})) {}

void MeetingsServerDouble::setGraphs(json graphs) {
    const std::lock_guard lock(m_mutex);
    m_graphs = std::move(graphs);
}

// Stores the detail under its own "id", replacing a meeting already there. The id must be present
// and a string, otherwise the JSON library throws and nothing is stored.
void MeetingsServerDouble::putMeeting(const json& detail) {
    const std::lock_guard lock(m_mutex);
    m_meetings[QString::fromStdString(detail.at("id").get<std::string>())] = detail;
}

// Returns a copy, so the caller can go on reading it after the lock is released while requests
// change the stored meeting.
std::optional<json> MeetingsServerDouble::meeting(const QString& id) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_meetings.find(id);
    if (found == m_meetings.end()) return std::nullopt;
    return found->second;
}

std::optional<json> MeetingsServerDouble::job(const QString& importID) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_jobs.find(importID);
    if (found == m_jobs.end()) return std::nullopt;
    return found->second;
}

void MeetingsServerDouble::setSummariser(Summariser summariser) {
    const std::lock_guard lock(m_mutex);
    m_summariser = std::move(summariser);
}

// One lock covers all five members, so the saved counter, jobs, keys and meetings belong to the
// same moment. The summariser is not part of the state and has to be set again by the owner.
json MeetingsServerDouble::save() const {
    const std::lock_guard lock(m_mutex);
    return json{{"serial", m_serial},
                {"jobs", mapJson(m_jobs)},
                {"job_by_key", mapJson(m_jobByKey)},
                {"meetings", mapJson(m_meetings)},
                {"graphs", m_graphs}};
}

// Replaces the state instead of merging into it, hence the clearing first. Every key written by
// save() is required, since at() throws on a missing one. The serial must come back with the maps:
// restarting it would hand out ids that restored jobs and meetings already use.
void MeetingsServerDouble::restore(const json& state) {
    const std::lock_guard lock(m_mutex);
    m_jobs.clear();
    m_jobByKey.clear();
    m_meetings.clear();
    m_serial = state.at("serial").get<int>();
    for (const auto& [id, job] : state.at("jobs").items())
        m_jobs[QString::fromStdString(id)] = job;
    for (const auto& [key, id] : state.at("job_by_key").items())
        m_jobByKey[QString::fromStdString(key)] = QString::fromStdString(id.get<std::string>());
    for (const auto& [id, meeting] : state.at("meetings").items())
        m_meetings[QString::fromStdString(id)] = meeting;
    m_graphs = state.at("graphs");
}

std::optional<HttpResponse> MeetingsServerDouble::answer(const HttpRequest& request, const QByteArray& path) {
    static const QByteArray meetingsRoot = "/api/meetings";
    // The slash in the prefix test keeps a path such as "/api/meetingsarchive" from being claimed
    // here. Returning nothing for a foreign path lets the caller try other endpoints.
    const bool meetings = path == meetingsRoot || path.startsWith(meetingsRoot + '/');
    if (!meetings && path != "/api/graphs") return std::nullopt;
    const std::lock_guard lock(m_mutex);
    const json body = json::parse(request.body.toStdString(), nullptr, false);
    // An empty body is allowed, as GET and DELETE carry none. It parses to a discarded value,
    // which textOf() and contains() treat as having no members, so the handlers' own checks refuse
    // it where fields are required.
    if (!request.body.isEmpty() && (body.is_discarded() || !body.is_object()))
        return badRequest("Invalid JSON.");
    if (path == "/api/graphs") {
        if (request.method != "GET") return jsonReply(json{{"detail", "Method not allowed."}}, 405);
        return jsonReply(json{{"items", m_graphs}});
    }
    const QStringList segments = segmentsBelow(path, meetingsRoot);
    if (segments.isEmpty()) {
        if (request.method != "GET") return jsonReply(json{{"detail", "Method not allowed."}}, 405);
        return list();
    }
    // "draft" and "import" are commands only under POST; with another method the same word is
    // looked up as a meeting id further down.
    if (segments.size() == 1 && request.method == "POST") {
        if (segments[0] == QLatin1String("draft")) return draft(body);
        if (segments[0] == QLatin1String("import")) return import(body);
    }
    if (segments.size() == 2 && request.method == "POST")
        return onImport(request.method, segments[0], segments[1], body);
    if (segments.size() == 1) return onMeeting(request.method, segments[0], body);
    return JsonAnswer::notFound();
}

HttpResponse MeetingsServerDouble::draft(const json& body) {
    const std::string key = textOf(body, "idempotency_key");
    if (key.empty() || textOf(body, "source").empty())
        return badRequest("idempotency_key and source are required.");
    const QString knownKey = QString::fromStdString(key);
    // A repeated key returns the stored job in its present state, not the first reply, and uses up
    // no serial. A client that retries after the import therefore sees "extracted" instead of
    // "draft".
    if (const auto known = m_jobByKey.find(knownKey); known != m_jobByKey.end())
        return jsonReply(json{{"import", m_jobs[known->second]}});
    // The counter is shared with meetings: if it stands at 4, this draft becomes "imp-5" and its
    // import then makes "mtg-6".
    const QString id = QStringLiteral("imp-%1").arg(++m_serial);
    json job{{"id", id.toStdString()},
             {"kind", "meeting"},
             {"status", "draft"},
             {"stage", "awaiting_transcript"},
             {"name", textOf(body, "title", "Встреча")},
             {"created_at", textOf(body, "started_at", "2026-03-05T10:00:00Z")},
             {"source", textOf(body, "source")}};
    if (body.contains("graph_id")) job["graph_id"] = body["graph_id"];
    if (body.contains("ended_at")) job["ended_at"] = body["ended_at"];
    m_jobs[id] = job;
    m_jobByKey[knownKey] = id;
    return jsonReply(json{{"import", job}});
}

HttpResponse MeetingsServerDouble::import(const json& body) {
    const QString importID = QString::fromStdString(textOf(body, "import_id"));
    const auto found = m_jobs.find(importID);
    if (found == m_jobs.end()) return JsonAnswer::notFound();
    if (!body.contains("segments") || !body["segments"].is_array() || !body.contains("metadata"))
        return badRequest("segments and metadata are required.");
    // A reference into the map, so the changes below reach the stored job. They must come before
    // the meeting is built, because the meeting takes a copy of the job as it then stands. Setting
    // "meeting_id" also takes the job out of the drafts in list().
    json& job = found->second;
    const QString meetingID = QStringLiteral("mtg-%1").arg(++m_serial);
    job["status"] = "extracted";
    job["stage"] = "summary";
    job["meeting_id"] = meetingID.toStdString();
    const std::string transcript = textOf(body, "transcript");
    // The title falls back from the request to the draft's name, then to the fixed word.
    const std::string title = textOf(body, "title", textOf(job, "name", "Встреча"));
    // Runs with the mutex held, so other requests wait until the summariser returns. A key missing
    // from its object becomes null in the meeting and in the reply.
    json summary = m_summariser
                       ? m_summariser(QString::fromStdString(title), QString::fromStdString(transcript))
                       : fixedSummary(transcript);
    json meeting{{"id", meetingID.toStdString()},
                 {"import_id", importID.toStdString()},
                 {"import", job},
                 {"title", title},
                 {"meeting_status", "needs_review"},
                 {"transcript", transcript},
                 {"summary", summary["summary"]},
                 {"key_points", summary["key_points"]},
                 {"decisions", summary["decisions"]},
                 {"action_items", summary["action_items"]},
                 {"speakers", body.value("speakers", json::array())},
                 {"speaker_review_required", true},
                 {"metadata", importMetadata(body)}};
    m_meetings[meetingID] = meeting;
    return jsonReply(json{{"import", job}, {"summary", summary}, {"transcript_saved", true}});
}

// A linear search through the meetings by their "import_id"; a meeting stored by putMeeting()
// without one is not matched by a real import id.
std::optional<QString> MeetingsServerDouble::meetingOfImport(const QString& importID) const {
    for (const auto& [id, meeting] : m_meetings)
        if (textOf(meeting, "import_id") == importID.toStdString()) return id;
    return std::nullopt;
}

HttpResponse MeetingsServerDouble::onImport(const QByteArray&, const QString& importID, const QString& step,
                                            const json& body) {
    const auto found = m_jobs.find(importID);
    if (found == m_jobs.end()) return JsonAnswer::notFound();
    json& job = found->second;
    // Handled before the meeting is looked up, because a transcription that failed has produced
    // none. The other steps work on the meeting and get a 409 until there is one.
    if (step == QLatin1String("transcription-error")) {
        if (textOf(body, "error_code").empty() || textOf(body, "stage").empty())
            return badRequest("error_code is required.");
        job["status"] = "error";
        job["stage"] = body["stage"];
        job["error_message"] = textOf(body, "message");
        return jsonReply(json{{"import", job}});
    }
    const auto meetingID = meetingOfImport(importID);
    if (!meetingID) return jsonReply(json{{"detail", "The import has no meeting yet."}}, 409);
    json& meeting = m_meetings[*meetingID];
    if (step == QLatin1String("prepare-summary")) {
        meeting["summary_status"] = "ready";
        meeting["meeting_status"] = "summary_ready";
    } else if (step == QLatin1String("save-to-memory")) {
        if (body.contains("graph_id")) meeting["graph_id"] = body["graph_id"];
        meeting["meeting_status"] = "graphifying";
    } else if (step == QLatin1String("finalize")) {
        // Checked before anything is written, so a refused finalize leaves the meeting as it was.
        // Title and speakers are replaced only when sent.
        if (!body.contains("auto_graph") || !body.contains("auto_select_graph"))
            return badRequest("auto_graph and auto_select_graph are required.");
        if (body.contains("title")) meeting["title"] = body["title"];
        if (body.contains("speakers")) meeting["speakers"] = body["speakers"];
        meeting["speaker_review_required"] = false;
        meeting["meeting_status"] = "ready";
    } else {
        return JsonAnswer::notFound();
    }
    return jsonReply(meeting);
}

HttpResponse MeetingsServerDouble::onMeeting(const QByteArray& method, const QString& id, const json& body) {
    // PATCH changes just the graph and the speakers and ignores other members. DELETE removes the
    // meeting but leaves its job, whose later steps then answer 409.
    const auto found = m_meetings.find(id);
    if (found == m_meetings.end()) return JsonAnswer::notFound();
    if (method == "GET") return jsonReply(found->second);
    if (method == "PATCH") {
        if (body.contains("graph_id")) found->second["graph_id"] = body["graph_id"];
        if (body.contains("speakers")) found->second["speakers"] = body["speakers"];
        return jsonReply(found->second);
    }
    if (method == "DELETE") {
        m_meetings.erase(found);
        return HttpResponse::empty(204);
    }
    return jsonReply(json{{"detail", "Method not allowed."}}, 405);
}

// Meetings come in the string order of their ids, so "mtg-10" precedes "mtg-2". Jobs without a
// "meeting_id" follow, including those marked with an error before any import.
HttpResponse MeetingsServerDouble::list() const {
    json items = json::array();
    for (const auto& [id, meeting] : m_meetings)
        items.push_back({{"id", id.toStdString()},
                         {"import_id", textOf(meeting, "import_id")},
                         {"title", textOf(meeting, "title")},
                         {"meeting_status", textOf(meeting, "meeting_status")},
                         {"created_at", textOf(meeting, "created_at", "2026-03-05T10:00:00Z")}});
    // Drafts that have no meeting yet show in the import form.
    for (const auto& [importID, job] : m_jobs)
        if (!job.contains("meeting_id")) items.push_back({{"import", job}});
    return jsonReply(json{{"items", items}});
}

} // namespace sorvel::doubles
