/*
 * Implements two agent tools that read the memory service and answer with text for the model.
 * searchMemory turns its arguments into a query and formats the hits; memorySource fetches a
 * window of one source. Both send through sendForText, which yields either a decoded reply or a
 * failure text, so a failed request reaches the model as words. A successful search also fills the
 * shared seenSources, seenQuotes and turnWarnings; AgentQuestions.cpp uses the first two to
 * resolve "#n" references in an answer.
 */
#include "Agent/AgentServices.h"
#include "Agent/AgentTools.h"
#include "Library/Graphemes.h"
#include "SorvelAPI/APIRequestBuilder.h"
#include "SorvelStorage/JsonCodec.h"

#include <variant>

namespace sorvel::proto::AgentTools {
namespace {

using Json = nlohmann::json;
using sorvel::json::field;
using sorvel::json::optionalField;

constexpr double searchTimeout = 90;
constexpr double sourceTimeout = 60;

struct SearchDTO {
    struct Hit {
        QString type;
        QString text;
        std::optional<QString> quote;
        qint64 sourceID = 0;
        std::optional<QString> sourceTitle;
        std::optional<QString> occurredAt;
        std::optional<QString> speechAct;
    };
    QList<Hit> results;
    QStringList warnings;
};

struct SourceDTO {
    QString text;
    std::optional<QString> title;
};

// Adds the array check that field<Json> leaves open, since a Json value may be of any kind. The
// key is appended to the path so the error points at the exact place in the reply.
Json arrayField(const Json& object, const char* key, const QStringList& path) {
    const auto value = field<Json>(object, key, path);
    if (!value.is_array())
        throw DecodingError(DecodingError::Kind::typeMismatch, path + QStringList{QLatin1String(key)},
                            QStringLiteral("Expected an array"));
    return value;
}

// Decodes strictly: one malformed hit or warning throws and fails the whole reply instead of being
// skipped. Entries are appended, so dto must start empty.
void from_json(const Json& object, SearchDTO& dto) {
    const Json results = arrayField(object, "results", {});
    for (std::size_t i = 0; i < results.size(); ++i) {
        const QStringList path{QStringLiteral("results"), QString::number(i)};
        const Json& hit = results[i];
        SearchDTO::Hit read;
        read.type = field<QString>(hit, "type", path);
        read.text = field<QString>(hit, "text", path);
        read.quote = optionalField<QString>(hit, "quote", path);
        const Json id = field<Json>(hit, "source_id", path);
        // nlohmann's get<qint64> would turn 12.7 into 12 without complaint. The check rejects
        // fractions and strings, because the id later keys seenSources and seenQuotes.
        if (!id.is_number_integer())
            throw DecodingError(DecodingError::Kind::typeMismatch, path + QStringList{QStringLiteral("source_id")},
                                QStringLiteral("Expected an integer"));
        read.sourceID = id.get<qint64>();
        read.sourceTitle = optionalField<QString>(hit, "source_title", path);
        read.occurredAt = optionalField<QString>(hit, "occurred_at", path);
        read.speechAct = optionalField<QString>(hit, "speech_act", path);
        dto.results.append(std::move(read));
    }
    if (const auto warnings = optionalField<Json>(object, "warnings")) {
        if (!warnings->is_array())
            throw DecodingError(DecodingError::Kind::typeMismatch, {QStringLiteral("warnings")},
                                QStringLiteral("Expected an array"));
        for (const Json& warning : *warnings) {
            if (!warning.is_string())
                throw DecodingError(DecodingError::Kind::typeMismatch, {QStringLiteral("warnings")},
                                    QStringLiteral("Expected text"));
            dto.warnings.append(QString::fromStdString(warning.get<std::string>()));
        }
    }
}

void from_json(const Json& object, SourceDTO& dto) {
    dto.text = field<QString>(object, "text");
    dto.title = optionalField<QString>(object, "title");
}

// Rethrows the stored exception to sort it by type: a SorvelError gives its user text, another
// std::exception its what() read as UTF-8.
QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SorvelError& error) {
        return error.userText();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

// The decoded reply, or the failure's text for the model.
template <typename R>
QCoro::Task<std::variant<R, QString>> sendForText(api::APIEndpoint<R> endpoint) {
    // This copy lives in the coroutine frame, so the client lasts through the suspension below.
    // Callers tell the two outcomes apart by type, so R can't be QString.
    const api::APIClient client = AgentServices::current().client();
    std::exception_ptr failure;
    try {
        auto sending = client.send(std::move(endpoint));
        R reply = co_await std::move(sending);
        co_return reply;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return failureText(failure);
}

// Builds the model's view of one hit. A second hit of type extracted_fact from source 12 becomes
// "2. [факт] text", then the quote if there is one, then "источник #12 «title», day". The "#12"
// form matters: referencedSources in AgentQuestions.cpp looks for it in the answer.
QString hitBlock(int position, const SearchDTO::Hit& hit, const QString& day) {
    QString kind = hit.type == QLatin1String("extracted_fact") ? QStringLiteral("факт") : QStringLiteral("исходник");
    if (hit.speechAct && !hit.speechAct->isEmpty()) kind += QStringLiteral(", ") + *hit.speechAct;
    QStringList lines{QString::number(position) + QStringLiteral(". [") + kind + QStringLiteral("] ") + hit.text};
    if (hit.quote && !hit.quote->isEmpty())
        lines.append(QStringLiteral("   цитата: «") + Graphemes::prefix(*hit.quote, 220) + QStringLiteral("»"));
    QString source = QStringLiteral("   источник #") + QString::number(hit.sourceID) + QStringLiteral(" «") +
                     hit.sourceTitle.value_or(QString()) + QStringLiteral("»");
    if (!day.isEmpty()) source += QStringLiteral(", ") + day;
    lines.append(source);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Title and day of the sources that searches returned, keyed by source id. One map serves the
// whole process, and callers get a reference they can change.
std::map<qint64, SeenSource>& seenSources() {
    static std::map<qint64, SeenSource> sources;
    return sources;
}

// Excerpts under the same ids: the hit's quote, or its full text when the quote is absent.
std::map<qint64, QString>& seenQuotes() {
    static std::map<qint64, QString> quotes;
    return quotes;
}

QStringList& turnWarnings() {
    static QStringList warnings;
    return warnings;
}

// Keeps a warning once, trimmed, so several searches reporting the same problem add a single
// entry; blank ones are dropped.
void rememberWarnings(const QStringList& warnings) {
    for (const QString& warning : warnings) {
        const QString kept = warning.trimmed();
        if (!kept.isEmpty() && !turnWarnings().contains(kept)) turnWarnings().append(kept);
    }
}

// Both queries must be non-blank after trimming, otherwise there are no items and searchMemory
// sends no request. The limit is forced into 1..12: missing gives 6, 0 gives 1, 50 gives 12.
std::optional<QList<api::APIQueryItem>> memorySearchQueryItems(const Json& arguments) {
    const QString lexical = text(arguments, "lexical_query").value_or(QString()).trimmed();
    const QString semantic = text(arguments, "semantic_query").value_or(QString()).trimmed();
    if (lexical.isEmpty() || semantic.isEmpty()) return std::nullopt;
    const qint64 limit = std::clamp<qint64>(integer(arguments, "limit").value_or(6), 1, 12);
    return QList<api::APIQueryItem>{{QStringLiteral("lexical_q"), lexical},
                                    {QStringLiteral("semantic_q"), semantic},
                                    {QStringLiteral("limit"), QString::number(limit)}};
}

// Missing queries and failed requests come back as an error sentence. arguments is taken by value
// because the coroutine may still be suspended when the caller's object is gone.
QCoro::Task<QString> searchMemory(Json arguments) {
    auto items = memorySearchQueryItems(arguments);
    if (!items) co_return QStringLiteral("Ошибка: нужны lexical_query и semantic_query");
    if (const auto since = text(arguments, "since")) items->append({QStringLiteral("since"), *since});
    const AgentServices& services = AgentServices::current();
    api::APIEndpoint<SearchDTO> endpoint(api::HTTPMethod::get, QStringLiteral("/api/memory/search"), *items, {},
                                         std::nullopt, api::APIAuthRequirement::bearer(true),
                                         searchTimeout * services.timeoutScale);
    auto sending = sendForText(std::move(endpoint));
    const std::variant<SearchDTO, QString> answer = co_await std::move(sending);
    if (const auto* failure = std::get_if<QString>(&answer)) co_return QStringLiteral("Ошибка памяти: ") + *failure;
    const SearchDTO& reply = std::get<SearchDTO>(answer);
    rememberWarnings(reply.warnings);
    QStringList warningLines;
    for (const QString& warning : reply.warnings) warningLines.append(QStringLiteral("Предупреждение: ") + warning);
    QStringList blocks;
    if (!warningLines.isEmpty()) blocks.append(warningLines.join(QLatin1Char('\n')));
    // Warnings already in blocks still precede the "nothing found" line, so an empty result
    // doesn't hide them.
    if (reply.results.isEmpty()) {
        blocks.append(QStringLiteral("В памяти ничего подходящего не нашлось."));
        co_return blocks.join(QLatin1Char('\n'));
    }
    int position = 0;
    for (const SearchDTO::Hit& hit : reply.results) {
        // A timestamp that starts with YYYY-MM-DD keeps just that date; without a timestamp the
        // day is empty and hitBlock leaves it out.
        const QString day = hit.occurredAt ? Graphemes::prefix(*hit.occurredAt, 10) : QString();
        // Recorded before the text is returned, so an answer citing the number can be resolved. A
        // source met twice keeps the values of its last hit.
        seenSources()[hit.sourceID] = {hit.sourceTitle.value_or(QString()), day};
        seenQuotes()[hit.sourceID] = hit.quote.value_or(hit.text);
        blocks.append(hitBlock(++position, hit, day));
    }
    co_return blocks.join(QLatin1Char('\n'));
}

// Reads one window of a source's text; a missing id or one below 1 is refused before a request is
// built.
QCoro::Task<QString> memorySource(Json arguments) {
    const auto source = integer(arguments, "source_id");
    if (!source || *source < 1) co_return QStringLiteral("Ошибка: нужен source_id");
    // A negative start becomes 0, and the window length is held to 200..6000. With char_start 3000
    // and no max_chars the request runs from 3000 to 6000, so the next window can start at 6000.
    const qint64 start = std::max<qint64>(0, integer(arguments, "char_start").value_or(0));
    const qint64 max = std::clamp<qint64>(integer(arguments, "max_chars").value_or(3000), 200, 6000);
    const AgentServices& services = AgentServices::current();
    const QString path = QStringLiteral("/api/memory/") + api::APIRequestBuilder::pathSegment(QString::number(*source));
    api::APIEndpoint<SourceDTO> endpoint(api::HTTPMethod::get, path,
                                         {{QStringLiteral("char_start"), QString::number(start)},
                                          {QStringLiteral("char_end"), QString::number(start + max)},
                                          {QStringLiteral("max_chars"), QString::number(max)}},
                                         {}, std::nullopt, api::APIAuthRequirement::bearer(true),
                                         sourceTimeout * services.timeoutScale);
    auto sending = sendForText(std::move(endpoint));
    const std::variant<SourceDTO, QString> answer = co_await std::move(sending);
    if (const auto* failure = std::get_if<QString>(&answer)) co_return QStringLiteral("Ошибка источника: ") + *failure;
    const SourceDTO& reply = std::get<SourceDTO>(answer);
    co_return QStringLiteral("Источник #") + QString::number(*source) + QStringLiteral(" «") +
        reply.title.value_or(QString()) + QStringLiteral("», знаки ") + QString::number(start) + QChar(0x2026) +
        QStringLiteral(":\n") + reply.text;
}

} // namespace sorvel::proto::AgentTools
