#include "SummarizeServerDouble.h"

namespace sorvel::test {

using nlohmann::json;

QByteArray SummarizeServerDouble::answerBody(const json& result, int totalTokens, const char* model) {
    return QByteArray::fromStdString(
        json{{"result", result}, {"usage", {{"total_tokens", totalTokens}}}, {"model", model}}.dump());
}

json SummarizeServerDouble::sampleResult() {
    return json{
        {"summary", "  Команда договорилась выпустить сборку в пятницу.\n"},
        {"title", " Планёрка релиза "},
        {"key_points", json::array({"Сборка почти готова", {{"title", "Тесты зелёные"}}})},
        {"decisions", json::array({"Выпускаем в пятницу", {{"text", "Заморозка в четверг"}}})},
        {"action_items", json::array({{{"text", "Подготовить заметки к выпуску"},
                                       {"assignee", " Анна "},
                                       {"due", "в пятницу"},
                                       {"due_date", "2026-03-13"}},
                                      {{"title", "Проверить установщик"}, {"due_date", "2026-03-12"}},
                                      "Написать клиентам"})},
    };
}

SummarizeServerDouble::SummarizeServerDouble()
    : m_standing(HttpResponse::json(answerBody(sampleResult()))) {}

void SummarizeServerDouble::setStandingAnswer(int status, QByteArray body) {
    const std::lock_guard lock(m_mutex);
    m_standing = HttpResponse::json(std::move(body), status);
}

void SummarizeServerDouble::enqueue(HttpResponse response) {
    const std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(response));
}

std::shared_ptr<HttpStream> SummarizeServerDouble::holdNext(int status) {
    auto stream = std::make_shared<HttpStream>();
    HttpResponse held = HttpResponse::json({}, status);
    held.stream = stream;
    held.chunked = true;
    enqueue(std::move(held));
    return stream;
}

void SummarizeServerDouble::neverAnswerNext() {
    HttpResponse silent;
    silent.neverAnswer = true;
    enqueue(std::move(silent));
}

std::optional<HttpResponse> SummarizeServerDouble::answer(const HttpRequest& request,
                                                          const QByteArray& below) {
    if (below != path) return std::nullopt;
    const std::lock_guard lock(m_mutex);
    m_requests.append(request);
    if (request.method != "POST") return HttpResponse::json(R"({"detail":"Method not allowed"})", 405);
    const json body = json::parse(request.body.toStdString(), nullptr, false);
    if (!body.is_object()) return HttpResponse::json(R"({"detail":"Invalid JSON."})", 400);
    if (!body.contains("text") || !body["text"].is_string() || !body.contains("title") ||
        !body["title"].is_string())
        return HttpResponse::json(R"({"detail":"title and text are required."})", 422);
    if (m_queue.empty()) return m_standing;
    HttpResponse next = std::move(m_queue.front());
    m_queue.pop_front();
    return next;
}

QList<json> SummarizeServerDouble::bodies() const {
    QList<json> parsed;
    for (const HttpRequest& request : requests())
        parsed.append(json::parse(request.body.toStdString(), nullptr, false));
    return parsed;
}

QList<HttpRequest> SummarizeServerDouble::requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

int SummarizeServerDouble::requestCount() const {
    const std::lock_guard lock(m_mutex);
    return int(m_requests.size());
}

} // namespace sorvel::test
