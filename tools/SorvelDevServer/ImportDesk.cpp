/*
 * Takes texts, links and uploaded files as imports and reports their progress without any
 * background work. A request is checked, turned into one JSON job by enqueue and stored under its
 * account; the job itself then stays as it is. Its state is worked out from its age on each read,
 * by wire for the lists and episodes and by progress for the event stream, so both must keep to
 * the same step boundaries.
 */
#include "ImportDesk.h"

#include "ServerDoubles/JsonAnswer.h"
#include "ServerDoubles/MemoryServerDouble.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>

namespace sorvel::devserver {
namespace {

using nlohmann::json;
namespace A = doubles::JsonAnswer;

// Whole seconds in UTC: 1500 gives "1970-01-01T00:00:01Z".
QString importStamp(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

// filename is set only when a header carries one, which is how answer tells an upload from a plain
// field called "file".
struct FormPart {
    QString name;
    std::optional<QString> filename;
    QString type;
    QByteArray data;
};

// The parts of a multipart/form-data body, or nothing when it is not one.
std::optional<std::vector<FormPart>> formParts(const doubles::HttpRequest& request) {
    const QString type = QString::fromUtf8(request.header("Content-Type").value_or(QByteArray()));
    // Anchored at both ends, so boundary has to be the one parameter. A missing header arrives as
    // an empty type and fails here too.
    static const QRegularExpression boundaryOf(
        QStringLiteral("^multipart/form-data;\\s*boundary=\"?([^\";]+)\"?$"));
    const auto match = boundaryOf.match(type);
    if (!match.hasMatch()) return std::nullopt;
    const QByteArray delimiter = "--" + match.captured(1).toUtf8();
    std::vector<FormPart> parts;
    qsizetype at = request.body.indexOf(delimiter);
    if (at < 0) return std::nullopt;
    while (true) {
        at += delimiter.size();
        // Two hyphens after a delimiter close the body and a line break opens a part. Anything
        // else, such as a body that stops here, rejects the whole request instead of returning the
        // parts read so far.
        if (request.body.mid(at, 2) == "--") return parts;
        if (request.body.mid(at, 2) != "\r\n") return std::nullopt;
        const qsizetype headEnd = request.body.indexOf("\r\n\r\n", at);
        // The line break before a delimiter belongs to the delimiter, so an upload that ends in a
        // line break of its own keeps it.
        const qsizetype next = request.body.indexOf("\r\n" + delimiter, at);
        // A blank line found only beyond the next delimiter belongs to a later part, so this one
        // has no end to its headers.
        if (headEnd < 0 || next < 0 || headEnd > next) return std::nullopt;
        FormPart part;
        for (const QByteArray& line : request.body.mid(at + 2, headEnd - at - 2).split('\n')) {
            const QString header = QString::fromUtf8(line.trimmed());
            if (header.startsWith(QLatin1String("Content-Type:"), Qt::CaseInsensitive))
                part.type = header.mid(13).trimmed();
            // The word boundary keeps name= from being found inside filename=.
            static const QRegularExpression name(QStringLiteral("\\bname=\"((?:[^\"\\\\]|\\\\.)*)\""));
            static const QRegularExpression file(QStringLiteral("\\bfilename=\"((?:[^\"\\\\]|\\\\.)*)\""));
            if (auto m = name.match(header); m.hasMatch()) part.name = m.captured(1);
            if (auto m = file.match(header); m.hasMatch())
                part.filename = m.captured(1)
                                    .replace(QStringLiteral("\\\""), QStringLiteral("\""))
                                    .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        }
        part.data = request.body.mid(headEnd + 4, next - headEnd - 4);
        parts.push_back(std::move(part));
        // Skips the line break, so the loop starts on a delimiter again.
        at = next + 2;
    }
}

// Line breaks and runs of spaces become single spaces before the length is measured. 120
// characters stay whole; 121 become the first 119 and an ellipsis.
QString excerptOf(const QString& text) {
    const QString flat = text.simplified();
    return flat.size() > 120 ? flat.left(119) + QChar(0x2026) : flat;
}

} // namespace

ImportDesk::ImportDesk(Now now, qint64 stepMs, Graph graph)
    : m_now(std::move(now))
    , m_stepMs(stepMs)
    , m_graph(std::move(graph)) {}

// Returns nothing only for a path outside the prefix, so that the caller can try another family;
// inside it, errors are responses too.
std::optional<doubles::HttpResponse> ImportDesk::answer(const doubles::HttpRequest& request,
                                                        const QByteArray& path, const QString& account) {
    static const QByteArray root = "/api/imports/";
    if (!path.startsWith(root)) return std::nullopt;
    // Split while still percent-encoded, so an encoded slash stays within its segment.
    // "/api/imports/imp-3/progress" leaves two segments.
    const QList<QByteArray> rest = path.mid(root.size()).split('/');
    if (rest.size() == 1) {
        const QByteArray& step = rest[0];
        if (step == "queue" || step == "history") {
            if (request.method != "GET") return A::detail(405, "Method not allowed");
            return page(request, account, step == "history");
        }
        if (request.method != "POST") return A::detail(405, "Method not allowed");
        if (step == "file") {
            const auto parts = formParts(request);
            if (!parts) return A::detail(400, "Expected a multipart/form-data body.");
            json job = json::object();
            // Points into parts, which must outlive it. If several parts qualify, the last one is
            // taken.
            const FormPart* file = nullptr;
            for (const FormPart& part : *parts) {
                if (part.name == QLatin1String("graph_id"))
                    job["graph_id"] = QString::fromUtf8(part.data).toStdString();
                if (part.name == QLatin1String("file") && part.filename) file = &part;
            }
            if (!file) return A::detail(422, "The file part is missing.");
            job["name"] = file->filename->toStdString();
            job["size_bytes"] = file->data.size();
            job["mime_type"] =
                (file->type.isEmpty() ? QStringLiteral("application/octet-stream") : file->type)
                    .toStdString();
            // Only text can be read into facts here.
            if (file->type.startsWith(QLatin1String("text/")))
                job["text"] = QString::fromUtf8(file->data).toStdString();
            return enqueue(account, QStringLiteral("file"), std::move(job));
        }
        // The body is read before the step's name is checked, so malformed JSON gets 400 even for
        // an unknown step.
        const auto body = A::objectBody(request);
        if (!body) return A::detail(400, "Invalid JSON.");
        json job = json::object();
        if (auto graph = A::text(*body, "graph_id")) job["graph_id"] = graph->toStdString();
        job["name"] = A::text(*body, "display_name").value_or(QString()).toStdString();
        if (step == "text") {
            const auto text = A::text(*body, "text");
            if (!text || text->trimmed().isEmpty()) return A::detail(422, "text is required");
            job["text"] = text->toStdString();
            // Counted in UTF-8 bytes, as for a file: "Да" is 4.
            job["size_bytes"] = text->toUtf8().size();
            job["mime_type"] = "text/plain";
            return enqueue(account, QStringLiteral("text"), std::move(job));
        }
        if (step == "url") {
            const auto url = A::text(*body, "url");
            const QUrl link(url.value_or(QString()), QUrl::StrictMode);
            if (!url || !link.isValid() || link.host().isEmpty() ||
                (link.scheme() != QLatin1String("https") && link.scheme() != QLatin1String("http")))
                return A::detail(422, "url must be an http or https address");
            job["url"] = url->toStdString();
            job["mime_type"] = "text/html";
            return enqueue(account, QStringLiteral("url"), std::move(job));
        }
        return A::detail(404, "Not found");
    }
    if (rest.size() == 2 && rest[1] == "progress") {
        if (request.method != "GET") return A::detail(405, "Method not allowed");
        const std::string id = QUrl::fromPercentEncoding(rest[0]).toStdString();
        // One serial numbers the jobs of all accounts, but the search stays within this account,
        // so an id from another one ends in the 404.
        for (const json& job : m_jobs[account])
            if (job["id"] == id) return progress(job);
        return A::detail(404, "Import not found");
    }
    return A::detail(404, "Not found");
}

// Common end of the three kinds of import: checks the graph, fills in what the caller left out and
// stores the job. A refused job is not stored and uses up no number.
std::optional<doubles::HttpResponse> ImportDesk::enqueue(const QString& account, const QString& kind,
                                                         json job) {
    if (job.contains("graph_id") && !job["graph_id"].get<std::string>().empty()) {
        // As KnowledgeBase wires it, this lookup comes back into episodes() to count the graph's
        // episodes. The new job is not stored yet and takes no part.
        const auto graph = m_graph(account, QString::fromStdString(job["graph_id"].get<std::string>()));
        if (!graph) return A::detail(404, "Graph not found");
        if ((*graph).value("is_archived", false)) return A::detail(409, "The graph is archived.");
    } else {
        job.erase("graph_id");
    }
    job["id"] = "imp-" + std::to_string(++m_serial);
    job["kind"] = kind.toStdString();
    job["created_ms"] = m_now();
    // wire reads these with [] on a const object, where a missing key is undefined behaviour, so
    // each stored job must have them. A url job gets its empty text here.
    for (const char* key : {"name", "mime_type", "url", "text"})
        if (!job.contains(key)) job[key] = "";
    if (!job.contains("size_bytes")) job["size_bytes"] = 0;
    m_jobs[account].push_back(job);
    return A::of(wire(job), 201);
}

// With a step of 1500 ms a job is queued up to an age of 1499, running from 1500 to 2999 and done
// from 3000.
json ImportDesk::wire(const json& job) const {
    const qint64 created = job["created_ms"].get<qint64>();
    const qint64 age = m_now() - created;
    const QString text = QString::fromStdString(job["text"].get<std::string>());
    json out{{"id", job["id"]},
             {"graph_id", job.value("graph_id", json())},
             {"kind", job["kind"]},
             {"name", job["name"]},
             {"size_bytes", job["size_bytes"]},
             {"mime_type", job["mime_type"]},
             {"url", job["url"]},
             {"text_excerpt", excerptOf(text).toStdString()},
             {"episode_id", nullptr},
             {"entities_found", 0},
             {"edges_found", 0},
             {"error_message", ""},
             {"created_at", importStamp(created).toStdString()},
             {"started_at", nullptr},
             {"completed_at", nullptr}};
    if (age < m_stepMs) {
        out.update({{"status", "queued"}, {"stage", "queued"}, {"progress", 0.0}});
        return out;
    }
    // Taken from the schedule, not from the moment of reading, so repeated reads give the same
    // time.
    out["started_at"] = importStamp(created + m_stepMs).toStdString();
    if (age < 2 * m_stepMs) {
        out.update({{"status", "running"}, {"stage", "parsing"}, {"progress", 0.5}});
        return out;
    }
    // Facts come from the full text, not the excerpt. Edges are one fewer but never negative: 4
    // facts give 3, none gives 0. The map builds its links from names instead, so its numbers can
    // differ.
    const QStringList facts = doubles::MemoryServerDouble::facts(text);
    out.update({{"status", "done"},
                {"stage", "done"},
                {"progress", 1.0},
                {"episode_id", "ep-" + job["id"].get<std::string>()},
                {"entities_found", facts.size()},
                {"edges_found", std::max<qsizetype>(0, facts.size() - 1)},
                {"completed_at", importStamp(created + 2 * m_stepMs).toStdString()}});
    return out;
}

doubles::HttpResponse ImportDesk::page(const doubles::HttpRequest& request, const QString& account,
                                       bool finished) const {
    const QUrlQuery query(QString::fromUtf8(request.query()));
    bool ok = false;
    const int limit = query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
    if (!ok || limit < 1 || limit > 200) return A::detail(400, "limit must be from 1 to 200");
    const int start = query.queryItemValue(QStringLiteral("cursor")).toInt();
    json items = json::array();
    // Counts only jobs of the wanted list, newest first, so a cursor from the queue means nothing
    // in the history. With 5 finished jobs and a limit of 2, the first page holds positions 0 and
    // 1 and hands back "2", the next hands back "4", and the last has a null cursor.
    int position = 0;
    std::optional<int> next;
    const auto found = m_jobs.find(account);
    if (found != m_jobs.end())
        for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
            const json shown = wire(*it);
            if ((shown["status"] == "done") != finished) continue;
            if (position >= start && int(items.size()) < limit)
                items.push_back(shown);
            else if (position >= start && !next)
                next = position;
            ++position;
        }
    return A::of(json{{"items", items}, {"next_cursor", next ? json(std::to_string(*next)) : json()}});
}

// Lays out the whole remaining timetable at once, from the job's age when the request arrives; the
// delays are handed over with the chunks.
doubles::HttpResponse ImportDesk::progress(const json& job) const {
    const qint64 created = job["created_ms"].get<qint64>();
    const qint64 age = m_now() - created;
    const struct {
        qint64 at;
        const char* stage;
        double progress;
        const char* message;
    } stages[] = {{0, "queued", 0.0, "В очереди"},
                  {m_stepMs, "parsing", 0.5, "Разбираем материал"},
                  {2 * m_stepMs, "done", 1.0, "Готово"}};
    doubles::HttpResponse response;
    response.headers.append({QByteArray("Content-Type"), QByteArray("text/event-stream")});
    response.headers.append({QByteArray("Cache-Control"), QByteArray("no-cache")});
    response.chunked = true;
    // The stage it is in now at once, then each later one when its time comes; the last one ends it.
    qint64 sentAt = age;
    // With a step of 1500 ms and an age of 2000, queued is skipped, parsing goes out at once and
    // done follows 1000 ms later. At an age of 5000 only done is sent.
    for (qsizetype i = 0; i < std::size(stages); ++i) {
        const bool reached = stages[i].at <= age;
        // The size test has to come first: the last stage has no successor, and looking for one
        // would read past the array.
        const bool current = reached && (i + 1 == std::size(stages) || stages[i + 1].at > age);
        if (reached && !current) continue;
        const json data{{"import_id", job["id"]},
                        {"stage", stages[i].stage},
                        {"progress", stages[i].progress},
                        {"message", stages[i].message},
                        {"emitted_at", importStamp(created + std::max(stages[i].at, age)).toStdString()}};
        const qint64 wait = std::max<qint64>(0, stages[i].at - sentAt);
        // The blank line ends the event. dump escapes line breaks inside strings, so the JSON
        // keeps to its one data line.
        response.withChunk("event: progress\ndata: " + QByteArray::fromStdString(data.dump()) + "\n\n",
                           std::chrono::milliseconds(wait));
        sentAt = std::max(sentAt, stages[i].at);
    }
    return response;
}

// Asks wire for the state, so an import becomes an episode at the moment it reads as done. The
// text is taken from the job because wire gives only an excerpt, which also serves as the name of
// a nameless import.
std::vector<KnowledgeEpisode> ImportDesk::episodes(const QString& account) const {
    std::vector<KnowledgeEpisode> out;
    const auto found = m_jobs.find(account);
    if (found == m_jobs.end()) return out;
    for (const json& job : found->second) {
        const json shown = wire(job);
        if (shown["status"] != "done") continue;
        const QString name = QString::fromStdString(shown["name"].get<std::string>());
        out.push_back(
            {QString::fromStdString(shown["episode_id"].get<std::string>()),
             QString::fromStdString(job.value("graph_id", std::string())),
             name.isEmpty() ? QString::fromStdString(shown["text_excerpt"].get<std::string>()) : name,
             QString::fromStdString(job["kind"].get<std::string>()),
             QString::fromStdString(job["text"].get<std::string>()),
             QString::fromStdString(shown["completed_at"].get<std::string>())});
    }
    return out;
}

qint64 ImportDesk::sources(const QString& account) const {
    const auto found = m_jobs.find(account);
    return found == m_jobs.end() ? 0 : qint64(found->second.size());
}

// created_ms is saved with each job, so an import goes on ageing while the state is stored.
json ImportDesk::save() const {
    json accounts = json::object();
    for (const auto& [account, jobs] : m_jobs)
        accounts[account.toStdString()] = jobs;
    return json{{"serial", m_serial}, {"accounts", accounts}};
}

void ImportDesk::restore(const json& state) {
    m_jobs.clear();
    // Has to come back together with the jobs, or new ids would repeat saved ones.
    m_serial = state.value("serial", qint64(0));
    const json accounts = state.value("accounts", json::object());
    for (const auto& [account, jobs] : accounts.items())
        m_jobs[QString::fromStdString(account)] = jobs.get<std::vector<json>>();
}

} // namespace sorvel::devserver
