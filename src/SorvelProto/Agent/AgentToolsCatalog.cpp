/*
 * Describes the assistant's tools to the model and carries out the calls it makes. build() holds
 * the descriptions with their JSON schemas, catalog() passes on the entries the privacy policy
 * admits, and run() applies that policy again, parses the arguments and dispatches by name. Since
 * a model writes the arguments, text(), integer() and smallInteger() turn a missing or wrongly
 * typed value into nullopt, for which run() supplies a default or lets the tool decide. A tool
 * thus has to agree in its build() entry, the policy's known names and the dispatch in run().
 */
#include "Services/AgentLiveConsent.h"
#include "Agent/AgentPrivacyPolicy.h"
#include "Agent/AgentTools.h"

#include <cmath>

namespace sorvel::proto::AgentTools {
namespace {

using Json = nlohmann::json;

std::string utf8(const char* text) {
    return std::string(text);
}

Json parameter(const char* type, const char* description) {
    return Json{{"type", type}, {"description", utf8(description)}};
}

// A JSON array needs its element type stated under "items", which parameter() has no place for.
Json array(const char* description, const char* itemType) {
    return Json{{"type", "array"}, {"description", utf8(description)}, {"items", Json{{"type", itemType}}}};
}

// The default is an explicit empty object because a default-constructed Json is null. A tool
// without parameters gets {"type":"object","properties":{}}, and "required" is left out when no
// name is listed.
Json object(Json properties = Json::object(), std::vector<std::string> required = {}) {
    Json schema{{"type", "object"}, {"properties", std::move(properties)}};
    if (!required.empty()) schema["required"] = std::move(required);
    return schema;
}

Tool tool(const char* name, const char* description, Json parameters) {
    return {QString::fromUtf8(name), QString::fromUtf8(description), std::move(parameters)};
}

// The order here is the order the model sees. Limits in the descriptions, such as 1-12 results or
// 6000 characters, are instructions to the model only: run() passes the numbers on as read. The
// nested braces become JSON objects because each inner pair starts with a string; otherwise
// nlohmann::json would build arrays.
QList<Tool> build() {
    return {
        tool("now", "Текущая дата, день недели и время.", object()),
        tool("search_memory",
             "Поиск по памяти: факты с цитатами и куски записей, с номером источника и датой. Зови для любого "
             "вопроса о прошлом: кто что обещал, какие суммы называли, о чём договорились.",
             object({{"lexical_query", parameter("string", "Точные слова, имена, названия и числа для BM25")},
                     {"semantic_query",
                      parameter("string", "Полный смысл вопроса обычной фразой, сохрани отрицания и условия")},
                     {"limit", parameter("integer", "Сколько результатов, 1-12, обычно 6")}},
                    {"lexical_query", "semantic_query"})),
        tool("memory_source",
             "Текст источника памяти по номеру: кусок расшифровки или заметка. Зови, когда цитаты мало и нужен "
             "контекст вокруг.",
             object({{"source_id", parameter("integer", "Номер источника из search_memory")},
                     {"char_start", parameter("integer", "С какого знака, по умолчанию 0")},
                     {"max_chars", parameter("integer", "Сколько знаков, до 6000")}},
                    {"source_id"})),
        tool("people", "Реестр людей: имена с должностями и проектами. Должности отсюда - истина.", object()),
        tool("person",
             "Досье человека: должность, сколько встреч и когда последняя, что он обещал пользователю, что "
             "пользователь обещал ему, что решили и не решили в прошлый раз.",
             object({{"name", parameter("string", "Имя как в реестре")}}, {"name"})),
        tool("tasks", "Открытые задачи: свои (mine), чужие на контроле (control) или все (all), со сроками и просрочкой.",
             object({{"scope", parameter("string", "mine, control или all")}})),
        tool("add_task",
             "Поставить задачу. Своя (assignee пусто или «Ты») встаёт в календарь пользователя; чужая - на "
             "контроль: «Проверить: … (Имя)». Зови только когда пользователь явно попросил или сам принял "
             "решение вслух.",
             object({{"text", parameter("string", "Что сделать, поручением")},
                     {"date", parameter("string", "Срок YYYY-MM-DD, если назван")},
                     {"assignee", parameter("string", "Кто делает: имя из реестра или «Ты»")}},
                    {"text"})),
        tool("meetings", "Последние записи встреч: номер, название, дата, участники. Можно сузить по человеку.",
             object({{"person", parameter("string", "Имя, если нужны встречи с этим человеком")},
                     {"limit", parameter("integer", "Сколько, до 20")}})),
        tool("summary", "Разбор записи по номеру: главное, решения, ключевое, задачи.",
             object({{"item", parameter("integer", "Номер записи из meetings")}}, {"item"})),
        tool("transcript", "Кусок расшифровки записи по номеру: реплики с именами и временем.",
             object({{"item", parameter("integer", "Номер записи")},
                     {"from_minute", parameter("integer", "С какой минуты, по умолчанию 0")},
                     {"chars", parameter("integer", "Сколько знаков, до 6000")}},
                    {"item"})),
        tool("rhythm", "Регулярные встречи по истории записей: день недели, время, постоянные участники, проект.",
             object()),
        tool("call_peers", "Кто сейчас на связи в Телемосте: узнанные люди и число незнакомых.", object()),
        tool("captions", "Последние минуты живых субтитров текущей записи, если она идёт.",
             object({{"chars", parameter("integer", "Сколько знаков с конца, до 4000")}})),
        tool("open_record", "Открыть запись в приложении по номеру, можно на секунде.",
             object({{"item", parameter("integer", "Номер записи")},
                     {"second", parameter("integer", "Секунда, необязательно")}},
                    {"item"})),
        tool("post_card",
             "Показать карточку в виджете: заголовок и 1-5 коротких строк. Это твой способ сказать пользователю "
             "что-то, кроме прямого ответа. Строка с просрочкой или противоречием - warn.",
             object({{"title", parameter("string", "Заголовок до 40 знаков")},
                     {"lines", array("Строки карточки", "string")},
                     {"warn", array("Номера строк (с нуля), которые выделить", "integer")}},
                    {"title", "lines"})),
        tool("draft_message",
             "Подготовить сообщение человеку: текст ляжет карточкой с кнопкой «Скопировать». Сам никому ничего "
             "не отправляет.",
             object({{"person", parameter("string", "Кому, имя")}, {"text", parameter("string", "Текст сообщения")}},
                    {"person", "text"})),
    };
}

// With exceptions turned off, malformed text parses to a discarded value, which is not an object.
// It therefore ends as {}, as do an empty string, "null" and "[1]", and the tool runs as if no
// argument had been given.
Json argumentsOf(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    return parsed.is_object() ? parsed : Json::object();
}

} // namespace

const QList<Tool>& all() {
    // Built on the first call and shared afterwards, so references to its entries stay valid.
    static const QList<Tool> tools = build();
    return tools;
}

Json catalog(const AgentPrivacyScope& scope) {
    Json entries = Json::array();
    for (const Tool& tool : all()) {
        // A tool outside the scope is not mentioned to the model at all. run() repeats the test
        // because the model can still name a tool it was not offered.
        if (!AgentPrivacyPolicy::allows(tool.name, scope)) continue;
        entries.push_back(Json{{"type", "function"},
                               {"function", Json{{"name", tool.name.toStdString()},
                                                 {"description", tool.description.toStdString()},
                                                 {"parameters", tool.parameters}}}});
    }
    return entries;
}

std::optional<QString> text(const Json& arguments, const char* key) {
    const auto it = arguments.find(key);
    // On a value that is not an object find() yields end(), so such arguments also read as
    // missing.
    if (it == arguments.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> integer(const Json& arguments, const char* key) {
    const auto it = arguments.find(key);
    if (it == arguments.end()) return std::nullopt;
    // Up to this bound a double holds each whole number exactly, so one limit serves both integer
    // and floating-point input.
    constexpr double bound = 9007199254740992.0; // 2^53
    if (it->is_number_integer()) {
        // The parser stores non-negative integers as unsigned, up to 2^64-1. Read as signed,
        // 18446744073709551615 would become -1 and pass the range test.
        if (it->is_number_unsigned()) {
            const auto value = it->get<std::uint64_t>();
            return value <= std::uint64_t(bound) ? std::optional(qint64(value)) : std::nullopt;
        }
        const auto value = it->get<std::int64_t>();
        // Converted to double before taking the absolute value, since the smallest 64-bit integer
        // has no positive counterpart in its own type.
        return std::abs(double(value)) <= bound ? std::optional(qint64(value)) : std::nullopt;
    }
    // A whole number may arrive as 6.0 or 6e0, which parses as floating point and is accepted as
    // 6. The range is tested before the cast because converting a double that does not fit the
    // integer type is undefined.
    if (it->is_number_float()) {
        const double value = it->get<double>();
        if (!std::isfinite(value) || std::trunc(value) != value || std::abs(value) > bound) return std::nullopt;
        return qint64(value);
    }
    return std::nullopt;
}

std::optional<int> smallInteger(const Json& arguments, const char* key) {
    const auto value = integer(arguments, key);
    // 3000000000 passes integer() but not this test. It counts as missing instead of wrapping
    // around to -1294967296.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

QString trimmed(const QString& text) {
    return text.trimmed();
}

// Name, arguments and scope are taken by value so that the coroutine owns them while a memory
// request is pending.
QCoro::Task<QString> run(QString name, QString arguments, AgentPrivacyScope scope) {
    // Answered as text and not as an exception, so the turn goes on and the model can read the
    // mistake and choose another tool.
    if (!AgentPrivacyPolicy::knownTools().contains(name))
        co_return QStringLiteral("Ошибка: инструмента «") + name + QStringLiteral("» нет");
    static const QString refused = QStringLiteral("Доступ к локальным данным не разрешён для этого хода");
    // Two separate questions: whether this scope admits the tool, and below, whether the scope
    // itself is still in force. Both come before the arguments are parsed, and both give the same
    // answer.
    if (!AgentPrivacyPolicy::allows(name, scope)) co_return refused;
    if (!AgentLiveConsent::shared().validates(scope)) co_return refused;
    const Json args = argumentsOf(arguments);
    if (name == QLatin1String("now")) co_return now();
    if (name == QLatin1String("search_memory")) {
        auto searching = searchMemory(args);
        co_return co_await std::move(searching);
    }
    if (name == QLatin1String("memory_source")) {
        auto reading = memorySource(args);
        co_return co_await std::move(reading);
    }
    if (name == QLatin1String("people")) co_return people();
    if (name == QLatin1String("person")) co_return person(text(args, "name").value_or(QString()));
    // A missing or non-text scope means "all"; another text is passed on unchanged for tasks() to
    // interpret.
    if (name == QLatin1String("tasks")) co_return tasks(text(args, "scope").value_or(QStringLiteral("all")));
    if (name == QLatin1String("add_task")) co_return addTask(args);
    // A missing person stays nullopt, which keeps "no name given" apart from an empty name. The
    // limit falls back to 8.
    if (name == QLatin1String("meetings")) co_return meetings(text(args, "person"), smallInteger(args, "limit").value_or(8));
    // -1 stands for a record number that is missing or unreadable, here and for transcript and
    // open_record, so the tool itself words the answer.
    if (name == QLatin1String("summary")) co_return summary(smallInteger(args, "item").value_or(-1));
    // Without further arguments the excerpt starts at minute 0 and asks for 3000 characters, half
    // the maximum named in the catalog.
    if (name == QLatin1String("transcript"))
        co_return transcript(smallInteger(args, "item").value_or(-1), smallInteger(args, "from_minute").value_or(0),
                             smallInteger(args, "chars").value_or(3000));
    if (name == QLatin1String("rhythm")) co_return rhythm();
    if (name == QLatin1String("call_peers")) co_return callPeers();
    // The only local tool here that also receives the scope, since it reads the conversation going
    // on now.
    if (name == QLatin1String("captions")) co_return captions(smallInteger(args, "chars").value_or(1500), scope);
    // The second is passed on as an optional, so an explicit 0 differs from none given.
    if (name == QLatin1String("open_record"))
        co_return openRecord(smallInteger(args, "item").value_or(-1), smallInteger(args, "second"));
    if (name == QLatin1String("post_card")) co_return postCard(args);
    // draft_message is the one name from build() not tested above. A name added to the policy
    // without a branch of its own would also arrive here and be handled as a draft.
    co_return draftMessage(args);
}

} // namespace sorvel::proto::AgentTools
