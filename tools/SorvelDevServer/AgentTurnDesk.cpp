/*
 * Plays the model's side of a tool-calling turn without keeping the conversation: the request
 * brings all messages, and the number of assistant messages among them is the step. answer()
 * checks the body, gathers the offered tools and applies the failure words; then step 0 goes to
 * firstCalls() and later steps to answerFrom(), unless the question asks for a call at each step.
 * The one thing remembered between requests is m_refused, guarded by the mutex.
 */
#include "AgentTurnDesk.h"

#include "ServerDoubles/JsonAnswer.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace sorvel::devserver {
namespace {

using nlohmann::json;
namespace A = doubles::JsonAnswer;

// Turns a missing or non-string field into an empty string, so callers can compare roles and names
// without a type check.
QString textOf(const json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The typed question of the user message.
QString questionOf(const json& messages) {
    // The first user message decides. With the lead present, the question runs from behind it to
    // the end of that line; without it, the whole content is the question.
    static const QString lead = QStringLiteral("Пользователь написал: ");
    for (const json& message : messages) {
        if (textOf(message.value("role", json())) != QLatin1String("user")) continue;
        const QString content = textOf(message.value("content", json()));
        const qsizetype at = content.indexOf(lead);
        if (at < 0) return content;
        const qsizetype from = at + lead.size();
        const qsizetype end = content.indexOf(QLatin1Char('\n'), from);
        return content.mid(from, end < 0 ? -1 : end - from);
    }
    return {};
}

// A case-sensitive substring test: callers pass lowered text, and a stem such as "задач" also
// finds "задача" and "задачу".
bool hasAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (text.contains(QString::fromUtf8(word))) return true;
    return false;
}

// arguments go out as a string holding JSON, not as a nested object, so the receiver has to parse
// them a second time.
json call(const QString& id, const char* name, const json& arguments) {
    return json{{"id", id.toStdString()},
                {"type", "function"},
                {"function", json{{"name", name}, {"arguments", arguments.dump()}}}};
}

// The tools the first step calls, by the question's words, among those offered.
json firstCalls(const QString& question, const QSet<QString>& offered, int step) {
    const QString lower = question.toLower();
    const std::string asked = question.toStdString();
    // The tests below are independent, so one question can call several tools: "напомни, что
    // решили" gives search_memory as call_0_0 and add_task as call_0_1. A tool that was not
    // offered is dropped and uses up no number.
    json calls = json::array();
    const auto add = [&](const char* name, const json& arguments) {
        if (offered.contains(QString::fromUtf8(name)))
            calls.push_back(call(QStringLiteral("call_%1_%2").arg(step).arg(calls.size()), name, arguments));
    };
    if (hasAny(lower, {"помнишь", "решили"}))
        add("search_memory", json{{"lexical_query", asked}, {"semantic_query", asked}});
    if (hasAny(lower, {"задач", "напомни"})) add("add_task", json{{"text", asked}});
    if (hasAny(lower, {"который час", "сегодня"})) add("now", json::object());
    if (hasAny(lower, {"карточк"})) add("post_card", json{{"title", "Заметка"}, {"lines", json::array({asked})}});
    if (hasAny(lower, {"напиши", "сообщени"})) add("draft_message", json{{"person", ""}, {"text", asked}});
    return calls;
}

// The answer from the last step's tool messages.
QString answerFrom(const json& messages) {
    // Matches a numbered hit, an optional quote line and the source line: "1. [вчера] Купить хлеб"
    // followed by "   источник #7" captures "Купить хлеб" and "7".
    static const QRegularExpression source(QStringLiteral("^\\d+\\. \\[[^\\]]*\\] (.*)\\n(?:   цитата: .*\\n)?   источник #(\\d+)"),
                                           QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption);
    QStringList parts;
    // Going backwards and stopping at the first message that is no tool result keeps out the
    // results of earlier steps; prepend() puts the parts back in their original order.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (textOf(it->value("role", json())) != QLatin1String("tool")) break;
        const QString name = textOf(it->value("name", json()));
        const QString content = textOf(it->value("content", json()));
        if (name == QLatin1String("search_memory")) {
            // match() finds the first hit only, so further numbered hits are not quoted.
            const auto found = source.match(content);
            if (found.hasMatch())
                parts.prepend(QStringLiteral("В памяти: ") + found.captured(1) + QStringLiteral(" (#") + found.captured(2) +
                              QStringLiteral(")."));
        } else if (!content.startsWith(QStringLiteral("Ошибка"))) {
            parts.prepend(content.section(QLatin1Char('\n'), 0, 0));
        }
    }
    return parts.isEmpty() ? QStringLiteral("МОЛЧУ") : parts.join(QLatin1Char(' '));
}

doubles::HttpResponse reply(const json& message) {
    return A::of(json{{"message", message}, {"credits", 1}});
}

} // namespace

std::optional<doubles::HttpResponse> AgentTurnDesk::answer(const doubles::HttpRequest& request, const QByteArray& path,
                                                           const QString& account) {
    if (path != AgentTurnDesk::path) return std::nullopt;
    if (request.method != "POST") return A::detail(405, "Method not allowed");
    const auto body = A::objectBody(request);
    // Each contains() stands before the [] on the same key, because [] on a const json needs the
    // key to exist.
    if (!body || !body->contains("messages") || !(*body)["messages"].is_array() || !body->contains("tools") ||
        !(*body)["tools"].is_array() || !body->contains("max_tokens") || !(*body)["max_tokens"].is_number_integer())
        return A::detail(400, "messages, tools and max_tokens are required");
    const json& messages = (*body)["messages"];
    QSet<QString> offered;
    for (const json& tool : (*body)["tools"])
        if (tool.is_object() && tool.contains("function") && tool["function"].is_object())
            offered.insert(textOf(tool["function"].value("name", json())));
    int step = 0;
    for (const json& message : messages)
        if (textOf(message.value("role", json())) == QLatin1String("assistant")) ++step;
    const QString question = questionOf(messages);
    const QString lower = question.toLower();
    // Tested before the step is considered, so such a question is refused at each step.
    for (const int status : {404, 500, 502, 503})
        if (lower.contains(QStringLiteral("статус %1").arg(status))) return A::detail(status, "Agent turn refused");
    // insert() reports true just the first time a key is seen, so the same request sent again
    // passes. The step is part of the key: step 1 and step 2 of one question are each refused
    // once.
    if (lower.contains(QStringLiteral("просрочь")) && step > 0) {
        const QString key = account + QLatin1Char('\n') + question + QLatin1Char('\n') + QString::number(step);
        const std::lock_guard lock(m_mutex);
        if (m_refused.insert(key).second) return A::detail(401, "Token expired");
    }
    // Null content stays in place when tools are called; the other branches overwrite it with
    // text.
    json message{{"role", "assistant"}, {"content", nullptr}};
    // Comes before the step test, so the turn never reaches a text answer while "now" is offered.
    if (lower.contains(QStringLiteral("каждый шаг")) && offered.contains(QStringLiteral("now"))) {
        message["tool_calls"] = json::array({call(QStringLiteral("call_%1_0").arg(step), "now", json::object())});
    } else if (step == 0) {
        json calls = firstCalls(question, offered, step);
        if (calls.empty()) message["content"] = "МОЛЧУ";
        else message["tool_calls"] = std::move(calls);
    } else {
        message["content"] = answerFrom(messages).toStdString();
    }
    doubles::HttpResponse response = reply(message);
    if (lower.contains(QStringLiteral("медленно"))) response.withDelay(std::chrono::seconds(3));
    return response;
}

} // namespace sorvel::devserver
