/*
 * Answers HTTP requests under /api/memory and /api/chats from maps held in memory, with plain word
 * matching where a model might be expected. Control enters at answer, which parses the body, takes
 * m_mutex and hands over to a handler that relies on the lock being held. Remembered texts go into
 * m_sources, and facts cuts them into lines again on each request, so counts, search, export and
 * chat answers share one splitting rule. Progress of a job is worked out from the clock, with no
 * thread or timer behind it. save and restore carry sources, chats and the serial across as one
 * JSON value.
 */
#include "MemoryServerDouble.h"

#include "JsonAnswer.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace sorvel::doubles {
namespace {

using nlohmann::json;

HttpResponse notAllowed() {
    return JsonAnswer::detail(405, "Method not allowed.");
}

// Splits before decoding, so an escaped slash stays inside its segment: "a%2Fb" gives the one
// segment "a/b". Empty pieces are dropped, which makes "/api//memory/" equal to "/api/memory".
QStringList segmentsOf(const QByteArray& path) {
    QStringList segments;
    for (const QByteArray& raw : path.split('/'))
        if (!raw.isEmpty()) segments.append(QUrl::fromPercentEncoding(raw));
    return segments;
}

// The whole text has to be a decimal integer that fits qint64. "12abc", an empty text or an
// overflowing number gives nullopt, not 0, so none of them can be mistaken for an id.
std::optional<qint64> number(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Whole seconds in UTC, such as "2024-08-20T10:00:00Z". It reads the system clock and not m_now,
// so an injected clock moves the job states but not these texts.
QString nowText() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// A missing key and a value of another type both come back as an empty string, so callers need a
// single check for "not given".
QString str(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

// An empty now falls back to the system clock in milliseconds. A caller that passes its own clock
// can walk jobs through their states without waiting. stepMs is in the same unit and is the length
// of each of the two stages before a job is done.
MemoryServerDouble::MemoryServerDouble(Now now, qint64 stepMs)
    : m_now(now ? std::move(now) : Now([] { return QDateTime::currentMSecsSinceEpoch(); }))
    , m_stepMs(stepMs) {}

// Cuts a text into its sentences and lines. "Anna: We ship on Friday. Ok" gives "We ship on
// Friday." alone: the name goes, and "Ok" is under three characters.
QStringList MemoryServerDouble::facts(const QString& text) {
    // The lookbehind leaves the closing mark on its sentence, and the whitespace it demands keeps
    // "3.14" in one piece. A line break ends a piece even without punctuation.
    static const QRegularExpression end(QStringLiteral("(?<=[.!?…])\\s+|\\n+"),
                                        QRegularExpression::UseUnicodePropertiesOption);
    QStringList sentences;
    for (const QString& piece : text.split(end, Qt::SkipEmptyParts)) {
        QString sentence = piece.trimmed();
        // A speaker's name before the colon is no fact of its own.
        if (const qsizetype colon = sentence.indexOf(QStringLiteral(": ")); colon > 0 && colon < 40)
            sentence = sentence.mid(colon + 2).trimmed();
        if (sentence.size() >= 3) sentences.append(sentence);
    }
    return sentences;
}

// The state follows from age alone and is not stored. With a step of 1000 ms, a source is queued
// at age 999, running from 1000 to 1999 and done from 2000; with a step of 0 it is done at once.
// It shapes aheadOf and the figures in queue, list and page, while search, exportAll and answerTo
// read facts whatever the state.
QString MemoryServerDouble::stateOf(const Source& source) const {
    const qint64 age = m_now() - source.createdMs;
    if (age < m_stepMs) return QStringLiteral("queued");
    if (age < 2 * m_stepMs) return QStringLiteral("running");
    return QStringLiteral("done");
}

// Counts unfinished jobs with a smaller job number. With jobs 2, 4 and 6 all unfinished, job 6 has
// 2 ahead, and the figure drops as earlier jobs finish or their sources are deleted. The strict
// comparison keeps a source from counting itself once it is in the map.
int MemoryServerDouble::aheadOf(const Source& source) const {
    int ahead = 0;
    for (const auto& [id, other] : m_sources)
        if (other.job < source.job && stateOf(other) != QLatin1String("done")) ++ahead;
    return ahead;
}

// nullopt means the path belongs to neither family, which leaves the request to the caller. Once
// the family matches, a response always comes back, be it a 404 or 405.
std::optional<HttpResponse> MemoryServerDouble::answer(const HttpRequest& request, const QByteArray& path) {
    const QStringList segments = segmentsOf(path);
    if (segments.size() < 2 || segments[0] != QLatin1String("api")) return std::nullopt;
    const QString family = segments[1];
    if (family != QLatin1String("memory") && family != QLatin1String("chats"))
        return std::nullopt;
    // Stays empty when the request has no body, and handlers then work on an empty object. A body
    // that is present but no JSON object ends in 400 for any method, before the lock is taken.
    std::optional<json> body;
    if (!request.body.isEmpty()) {
        body = JsonAnswer::objectBody(request);
        if (!body) return JsonAnswer::detail(400, "The body is no JSON object.");
    }
    // Held until the response is built, as handlers keep references and pointers into m_sources
    // and m_chats. The handlers do not lock themselves; save and restore do, so calling either
    // from a handler would lock m_mutex twice on one thread.
    const std::lock_guard lock(m_mutex);
    const QByteArray& method = request.method;
    if (family == QLatin1String("chats")) return chats(request, segments.mid(2), body);
    const QStringList rest = segments.mid(2);
    if (rest.isEmpty()) return method == "GET" ? list() : notAllowed();
    if (rest.size() != 1) return JsonAnswer::notFound();
    if (rest[0] == QLatin1String("remember")) {
        if (method != "POST") return notAllowed();
        return remember(body.value_or(json::object()));
    }
    if (rest[0] == QLatin1String("queue")) return method == "GET" ? queue() : notAllowed();
    if (rest[0] == QLatin1String("search")) return method == "GET" ? search(request.query()) : notAllowed();
    if (rest[0] == QLatin1String("export")) return method == "GET" ? exportAll() : notAllowed();
    // The fixed names have been dealt with by now, so whatever remains is read as a source id.
    // Text that is no number takes the same 404 as an unknown id.
    const std::optional<qint64> id = number(rest[0]);
    const auto found = id ? m_sources.find(*id) : m_sources.end();
    if (found == m_sources.end()) return JsonAnswer::notFound();
    if (method == "GET") return page(found->second, request.query());
    if (method == "DELETE") {
        m_sources.erase(found);
        return JsonAnswer::of(json{{"deleted", true}});
    }
    return notAllowed();
}

// Adds a source and starts its job by setting createdMs. Text made of whitespace alone is refused.
HttpResponse MemoryServerDouble::remember(const json& body) {
    const QString title = str(body, "title");
    const QString text = str(body, "text");
    const QString eventID = str(body, "event_id");
    if (text.trimmed().isEmpty()) return JsonAnswer::detail(400, "Nothing to remember.");
    for (auto& [id, source] : m_sources) {
        // Event id and text must both match for a repeat. The stored source then takes the new
        // title but keeps its id, job and age, so sending it twice starts no second job. The same
        // event with a changed text becomes a new source. Two requests without an event_id compare
        // as equal there, which leaves the text to decide.
        if (source.eventID == eventID && source.text == text) {
            source.title = title;
            return JsonAnswer::of(json{{"source_id", id}, {"action", "уже было"}, {"encoded", true}, {"status", "done"}});
        }
    }
    Source source;
    // Sources and jobs draw on one counter: from a serial of 0 the first source gets id 1 and job
    // 2, the next 3 and 4. Deleting does not lower the counter, so a freed id is not handed out
    // again, and a smaller job number means an earlier request, which aheadOf relies on.
    source.id = ++m_serial;
    source.job = ++m_serial;
    source.title = title;
    source.text = text;
    source.kind = str(body, "kind").isEmpty() ? QStringLiteral("meeting") : str(body, "kind");
    source.eventID = eventID;
    source.occurredAt = nowText();
    source.createdMs = m_now();
    m_sources[source.id] = source;
    // aheadOf runs after the insert, which does no harm because it skips the source's own job.
    return JsonAnswer::of(json{{"source_id", source.id},
                               {"job_id", source.job},
                               {"action", "добавлено"},
                               {"encoded", true},
                               {"status", "queued"},
                               {"ahead", aheadOf(source)}});
}

HttpResponse MemoryServerDouble::queue() const {
    json items = json::array();
    for (const auto& [id, source] : m_sources) {
        const QString state = stateOf(source);
        json job{{"source_id", id}, {"id", source.job}, {"state", state.toStdString()}, {"ahead", aheadOf(source)}};
        // The traces key is present just for finished jobs; for the others it is left out, where
        // list sends 0.
        if (state == QLatin1String("done")) job["traces"] = facts(source.text).size();
        items.push_back(std::move(job));
    }
    return JsonAnswer::of(json{{"items", std::move(items)}});
}

HttpResponse MemoryServerDouble::list() const {
    json items = json::array();
    for (const auto& [id, source] : m_sources) {
        const QString state = stateOf(source);
        const bool done = state == QLatin1String("done");
        items.push_back(json{{"source_id", id},
                             {"title", source.title.toStdString()},
                             {"occurred_at", source.occurredAt.toStdString()},
                             {"kind", source.kind.toStdString()},
                             {"traces", done ? facts(source.text).size() : 0},
                             {"encoded", true},
                             {"queue", done ? json(nullptr) : json(state.toStdString())}});
    }
    return JsonAnswer::of(json{{"items", std::move(items)}});
}

// Returns one slice of the text, with char_end as the place to continue from. Positions count
// QString's UTF-16 units. For a text of 100 with char_start=10, max_chars=50 and char_end=30, size
// shrinks from 50 to 20, the slice covers 10 to 29, char_end is 30 and truncated is true.
HttpResponse MemoryServerDouble::page(const Source& source, const QByteArray& query) const {
    const QUrlQuery items(QString::fromLatin1(query));
    // A missing or unreadable parameter parses as 0, which here means the start of the text; a
    // negative one is raised to 0. For max_chars below, 0 or less selects the default size.
    const qint64 start = std::max<qint64>(0, items.queryItemValue(QStringLiteral("char_start")).toLongLong());
    qint64 size = items.queryItemValue(QStringLiteral("max_chars")).toLongLong();
    if (size <= 0) size = 32000;
    // The end the client asks for bounds the slice as well.
    if (const qint64 end = items.queryItemValue(QStringLiteral("char_end")).toLongLong(); end > start)
        size = std::min(size, end - start);
    const QString slice = source.text.mid(start, size);
    // Uses the slice's real length, since mid returns less near the end of the text. With a start
    // beyond the end the slice is empty, end falls back to the text's size and truncated is false,
    // so a client reading on page by page stops.
    const qint64 end = std::min<qint64>(source.text.size(), start + slice.size());
    const bool done = stateOf(source) == QLatin1String("done");
    return JsonAnswer::of(json{{"source_id", source.id},
                               {"char_end", end},
                               {"facts", done ? facts(source.text).size() : 0},
                               {"text", slice.toStdString()},
                               {"truncated", end < source.text.size()}});
}

// Scores each fact by the word stems of lexical_q it contains. semantic_q must be given but has no
// effect on the ranking.
HttpResponse MemoryServerDouble::search(const QByteArray& query) const {
    const QUrlQuery items(QString::fromLatin1(query));
    const QString lexical = items.queryItemValue(QStringLiteral("lexical_q"), QUrl::FullyDecoded);
    const QString semantic = items.queryItemValue(QStringLiteral("semantic_q"), QUrl::FullyDecoded);
    if (lexical.trimmed().isEmpty() || semantic.trimmed().isEmpty())
        return JsonAnswer::detail(400, "lexical_q and semantic_q are required.");
    bool given = false;
    const qint64 asked = items.queryItemValue(QStringLiteral("limit")).toLongLong(&given);
    // A missing or unreadable limit gives 6, and a number is forced into 1 to 12: 0 becomes 1 and
    // 50 becomes 12.
    const qint64 limit = given ? std::clamp<qint64>(asked, 1, 12) : 6;
    static const QRegularExpression separator(QStringLiteral("[^\\p{L}\\p{N}]+"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    QStringList stems;
    // Words under four characters are skipped, and longer ones are cut to five so that different
    // endings still match: "meetings" becomes "meeti", which is found in "meeting". A word
    // repeated in the query adds its stem again and so weighs more.
    for (const QString& word : lexical.toCaseFolded().split(separator, Qt::SkipEmptyParts))
        if (word.size() >= 4) stems.append(word.left(5));
    // A matching fact with its score. source points into m_sources and holds good because the map
    // does not change while the lock is held.
    struct Hit {
        int score;
        const Source* source;
        QString fact;
    };
    std::vector<Hit> hits;
    for (const auto& [id, source] : m_sources)
        for (const QString& fact : facts(source.text)) {
            const QString folded = fact.toCaseFolded();
            int score = 0;
            for (const QString& stem : stems)
                if (folded.contains(stem)) ++score;
            if (score > 0) hits.push_back({score, &source, fact});
        }
    // Stable, so facts with equal scores keep the order in which they were collected, and equal
    // queries give equal lists. The cut to limit has to come after the sort, or better matches
    // found late would be lost.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
    if (qint64(hits.size()) > limit) hits.resize(std::size_t(limit));
    json results = json::array();
    QSet<qint64> sources;
    for (const Hit& hit : hits) {
        sources.insert(hit.source->id);
        results.push_back(json{{"type", "extracted_fact"},
                               {"text", hit.fact.toStdString()},
                               {"quote", hit.fact.toStdString()},
                               {"source_id", hit.source->id},
                               {"source_title", hit.source->title.toStdString()},
                               {"occurred_at", hit.source->occurredAt.toStdString()}});
    }
    json answer{{"results", std::move(results)}};
    // Counts distinct sources among the hits left after the cut, so five facts from one source
    // bring no warning.
    if (sources.size() > 1) answer["warnings"] = json::array({severalSources.toStdString()});
    return JsonAnswer::of(answer);
}

// Writes each source as a heading with its facts as a list, so the text exported is what facts
// keeps, not the raw text: speaker names and very short pieces are gone.
HttpResponse MemoryServerDouble::exportAll() const {
    QString text;
    for (const auto& [id, source] : m_sources) {
        text += QStringLiteral("# ") + source.title + QStringLiteral("\n\n");
        for (const QString& fact : facts(source.text))
            text += QStringLiteral("- ") + fact + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    return HttpResponse::text(text.toUtf8());
}

// Takes the chat's own fields out of the stored pair of "chat" and "messages"; at throws if the
// key is missing.
json MemoryServerDouble::chatJson(const json& chat) const {
    return chat.at("chat");
}

// "20 авг" for a remembered record's time.
QString MemoryServerDouble::dayOf(const Source& source) {
    static const char* const months[] = {"янв", "фев", "мар", "апр", "мая", "июн",
                                         "июл", "авг", "сен", "окт", "ноя", "дек"};
    // The text is tried as it stands, then with spaces turned into 'T', and if neither parses the
    // day comes from createdMs. The last step matters because an invalid date has month 0, which
    // would index the table at -1.
    QDateTime when = QDateTime::fromString(source.occurredAt, Qt::ISODate);
    if (!when.isValid()) when = QDateTime::fromString(QString(source.occurredAt).replace(' ', 'T'), Qt::ISODate);
    if (!when.isValid()) when = QDateTime::fromMSecsSinceEpoch(source.createdMs);
    const QDate day = when.date();
    return QString::number(day.day()) + QLatin1Char(' ') + QString::fromUtf8(months[day.month() - 1]);
}

// Names the kinds of places with their counts: 2 records and 1 note give "Нашёл в 2 записях и 1
// заметке." A zero count is left out, so at least one must be positive; answerTo calls this just
// when some line has scored.
QString MemoryServerDouble::foundIn(qsizetype records, qsizetype notes) {
    // After "в" a count takes the singular when it ends in 1 (but not 11), the plural otherwise.
    const auto counted = [](qsizetype n, const char* one, const char* many) {
        const bool singular = n % 10 == 1 && n % 100 != 11;
        return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(singular ? one : many);
    };
    QStringList places;
    if (records > 0) places.append(counted(records, "записи", "записях"));
    if (notes > 0) places.append(counted(notes, "заметке", "заметках"));
    return QStringLiteral("Нашёл в ") + places.join(QStringLiteral(" и ")) + QLatin1Char('.');
}

// The answer rule, by words and not a model: every remembered line scores the number of the
// question's words (case-folded, three letters or more) it holds; the three best lines answer,
// each with its record's title, and each is a source. Nothing scoring gives the fixed sentence.
json MemoryServerDouble::answerTo(const QString& question, const QString& chatID) {
    static const QRegularExpression wordPattern(QStringLiteral("\\w{3,}"), QRegularExpression::UseUnicodePropertiesOption);
    // A set, so a word asked twice scores once. Matching is by substring, so a short word also
    // counts inside a longer one.
    QSet<QString> asked;
    for (auto match = wordPattern.globalMatch(question); match.hasNext();)
        asked.insert(match.next().captured().toCaseFolded());
    // A scoring line and the source it came from, pointing into m_sources under the lock that
    // answer took.
    struct Scored {
        int score = 0;
        const Source* source = nullptr;
        QString line;
    };
    std::vector<Scored> scored;
    for (const auto& [id, source] : m_sources)
        for (const QString& line : facts(source.text)) {
            const QString folded = line.toCaseFolded();
            int score = 0;
            for (const QString& word : asked)
                if (folded.contains(word)) ++score;
            if (score > 0) scored.push_back({score, &source, line});
        }
    // Lines with equal scores stay in the order they were read, which makes the three that answer
    // predictable.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    if (scored.size() > 3) scored.resize(3);
    QStringList lines;
    QSet<qint64> records;
    QSet<qint64> notes;
    json sources = json::array();
    for (const Scored& best : scored) {
        (best.source->kind == QLatin1String("doc") ? notes : records).insert(best.source->id);
        lines.append(QStringLiteral("«") + best.source->title + QStringLiteral("»: ") + best.line);
        sources.push_back(json{{"episode_id", QStringLiteral("source-%1").arg(best.source->id).toStdString()},
                               {"graph_id", QStringLiteral("record-%1").arg(best.source->id).toStdString()},
                               {"episode_title", best.source->title.toStdString()},
                               {"graph_title", dayOf(*best.source).toStdString()},
                               {"quote", best.line.toStdString()}});
    }
    QString content = noAnswer;
    if (!scored.empty()) content = foundIn(records.size(), notes.size()) + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    return json{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                {"chat_id", chatID.toStdString()},
                {"role", "assistant"},
                {"content", content.toStdString()},
                {"sources", std::move(sources)},
                {"token_count", content.size()},
                {"model", "sorvel-dev-rules"},
                {"ts", nowText().toStdString()}};
}

// Serves chats, their messages and the steps on one message, going one path segment deeper at each
// stage. Each entry of m_chats is an object with "chat" for the fields sent to clients and
// "messages" for the history; save and restore pass that shape through unchanged.
std::optional<HttpResponse> MemoryServerDouble::chats(const HttpRequest& request, const QStringList& rest,
                                                      const std::optional<json>& body) {
    const QByteArray& method = request.method;
    const json given = body.value_or(json::object());
    if (rest.isEmpty()) {
        if (method == "GET") {
            json items = json::array();
            for (const auto& [id, kept] : m_chats) {
                const json& chat = kept.at("chat");
                items.push_back(json{{"id", chat["id"]},
                                     {"title", chat["title"]},
                                     {"last_message_at", chat["last_message_at"]},
                                     {"message_count", kept.at("messages").size()},
                                     {"graph_ids", chat["graph_ids"]},
                                     {"is_archived", chat["is_archived"]}});
            }
            return JsonAnswer::of(json{{"items", std::move(items)}});
        }
        if (method != "POST") return notAllowed();
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString title = str(given, "title");
        // last_message_at stays null until a first question is answered. A graph_ids given by the
        // client is the starting list that later answers add to.
        json chat{{"id", id.toStdString()},
                  {"title", (title.isEmpty() ? QStringLiteral("Новый чат") : title).toStdString()},
                  {"graph_ids", given.value("graph_ids", json::array())},
                  {"is_archived", false},
                  {"last_message_at", nullptr},
                  {"created_at", nowText().toStdString()},
                  {"updated_at", nowText().toStdString()}};
        m_chats[id] = json{{"chat", chat}, {"messages", json::array()}};
        return JsonAnswer::of(chat);
    }
    // Has to come before the lookup below, which would take "speech" for a chat id and answer 404.
    if (rest[0] == QLatin1String("speech") && rest.size() == 2 && rest[1] == QLatin1String("config"))
        return JsonAnswer::of(json{{"enabled", false}, {"voice_id", ""}, {"model_id", ""}, {"max_chars", 0}});
    const auto found = m_chats.find(rest[0]);
    if (found == m_chats.end()) return JsonAnswer::notFound();
    // References into the map, so the edits further down change the stored chat directly. After
    // the erase in the DELETE branch they no longer refer to anything, which is why that branch
    // answers with a fresh object.
    json& kept = found->second;
    json& chat = kept["chat"];
    if (rest.size() == 1) {
        if (method == "GET") return JsonAnswer::of(chat);
        if (method == "DELETE") {
            m_chats.erase(found);
            return JsonAnswer::of(json::object());
        }
        if (method != "PATCH") return notAllowed();
        // A field of the wrong type is passed over without an error, and the others still apply.
        // updated_at moves even when no field was taken.
        if (given.contains("title") && given["title"].is_string()) chat["title"] = given["title"];
        if (given.contains("is_archived") && given["is_archived"].is_boolean()) chat["is_archived"] = given["is_archived"];
        if (given.contains("graph_ids") && given["graph_ids"].is_array()) chat["graph_ids"] = given["graph_ids"];
        chat["updated_at"] = nowText().toStdString();
        return JsonAnswer::of(chat);
    }
    if (rest[1] == QLatin1String("pending-facts") && rest.size() == 2)
        return JsonAnswer::of(json{{"items", json::array()}});
    if (rest[1] != QLatin1String("messages")) return JsonAnswer::notFound();
    json& messages = kept["messages"];
    if (rest.size() == 2) {
        if (method == "GET") return JsonAnswer::of(json{{"items", messages}});
        if (method != "POST") return notAllowed();
        // A request repeated with the same Idempotency-Key gets the stored reply, and no second
        // question or answer enters the history. Without the header, or with an empty one, each
        // POST is a new question.
        const QString key = QString::fromUtf8(request.header("Idempotency-Key").value_or(QByteArray()));
        if (!key.isEmpty())
            if (const auto again = m_answered.find(key); again != m_answered.end()) return JsonAnswer::of(again->second);
        const QString question = str(given, "content");
        const json asked{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                         {"chat_id", chat["id"]},
                         {"role", "user"},
                         {"content", question.toStdString()},
                         {"ts", nowText().toStdString()}};
        const json answered = answerTo(question, rest[0]);
        // The question goes in before its answer, so the history reads in the order of the talk.
        messages.push_back(asked);
        messages.push_back(answered);
        // The chat counts the records its answers drew on.
        json& graphs = chat["graph_ids"];
        // Adds each record's id once: with "record-4" already listed, an answer drawing on 4 and 7
        // adds just "record-7". An answer without sources leaves the list alone.
        for (const json& source : answered["sources"])
            if (std::find(graphs.begin(), graphs.end(), source["graph_id"]) == graphs.end()) graphs.push_back(source["graph_id"]);
        chat["last_message_at"] = answered["ts"];
        // Built after the chat is updated, so the copy in the reply carries the new graph_ids and
        // last_message_at. It is then kept under the key for repeats.
        const json reply{{"user_message", asked},      {"assistant_message", answered}, {"sources", answered["sources"]},
                         {"chat", chat},               {"pending_facts", json::array()},
                         {"task_candidates", json::array()}};
        if (!key.isEmpty()) m_answered[key] = reply;
        return JsonAnswer::of(reply);
    }
    // Points into the stored array, so feedback set below lasts. It holds as long as messages
    // neither grows nor shrinks.
    json* message = nullptr;
    for (json& candidate : messages)
        if (str(candidate, "id") == rest[2]) message = &candidate;
    if (!message) return JsonAnswer::notFound();
    if (rest.size() == 3) return method == "GET" ? JsonAnswer::of(*message) : notAllowed();
    if (method != "POST") return notAllowed();
    const QString step = rest[3];
    if (step == QLatin1String("feedback")) {
        const auto rating = given.find("feedback");
        // A missing or null rating withdraws the earlier one, and erasing an absent key does
        // nothing. Other values are stored as they come.
        if (rating == given.end() || rating->is_null()) message->erase("feedback");
        else (*message)["feedback"] = *rating;
        return JsonAnswer::of(*message);
    }
    if (step == QLatin1String("forget")) return JsonAnswer::of(json{{"deleted_episodes", 0}, {"discarded_pending", 0}});
    if (step == QLatin1String("pending-facts")) return JsonAnswer::of(json{{"items", json::array()}});
    if (step == QLatin1String("speech")) return JsonAnswer::detail(404, "Read-aloud is off on this server.");
    return JsonAnswer::notFound();
}

// Copies the state out under the lock, so sources, chats and serial belong to the same moment.
// created_ms is included because the job states depend on it.
json MemoryServerDouble::save() const {
    const std::lock_guard lock(m_mutex);
    json sources = json::array();
    for (const auto& [id, source] : m_sources)
        sources.push_back(json{{"id", id},
                               {"job", source.job},
                               {"title", source.title.toStdString()},
                               {"text", source.text.toStdString()},
                               {"kind", source.kind.toStdString()},
                               {"event_id", source.eventID.toStdString()},
                               {"occurred_at", source.occurredAt.toStdString()},
                               {"created_ms", source.createdMs}});
    json chats = json::object();
    for (const auto& [id, kept] : m_chats)
        chats[id.toStdString()] = kept;
    return json{{"serial", m_serial}, {"sources", std::move(sources)}, {"chats", std::move(chats)}};
}

// Replaces sources and chats with those of a value made by save. at and get throw on a missing
// field or a wrong type, so the names here must stay in step with save.
void MemoryServerDouble::restore(const json& state) {
    const std::lock_guard lock(m_mutex);
    // Carrying the counter over keeps new ids and job numbers above the restored ones. Job states
    // are worked out anew from created_ms, so time passed since the save counts towards a job's
    // age.
    m_serial = state.at("serial").get<qint64>();
    m_sources.clear();
    for (const json& kept : state.at("sources")) {
        Source source;
        source.id = kept.at("id").get<qint64>();
        source.job = kept.at("job").get<qint64>();
        source.title = QString::fromStdString(kept.at("title").get<std::string>());
        source.text = QString::fromStdString(kept.at("text").get<std::string>());
        source.kind = QString::fromStdString(kept.at("kind").get<std::string>());
        source.eventID = QString::fromStdString(kept.at("event_id").get<std::string>());
        source.occurredAt = QString::fromStdString(kept.at("occurred_at").get<std::string>());
        source.createdMs = kept.at("created_ms").get<qint64>();
        m_sources[source.id] = source;
    }
    m_chats.clear();
    for (const auto& [id, kept] : state.at("chats").items())
        m_chats[QString::fromStdString(id)] = kept;
}

} // namespace sorvel::doubles
