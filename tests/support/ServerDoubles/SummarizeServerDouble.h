#pragma once

#include "support/HttpMessages.h"
#include "support/HttpStream.h"

#include <QList>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace sorvel::test {

// The product's summariser, POST "/api/summarize", answering in the server's own shape:
// {"result": {"summary", "title", "key_points", "decisions", "action_items"}, "usage":
// {"total_tokens"}, "model"}. Mounted on a server that has checked the bearer token. A body
// that is no JSON object gets 400, one without the strings "title" and "text" 422; other
// answers come from the queue first, then the standing answer. Every request is kept.
// Thread-safe: the route runs on the server's thread.
class SummarizeServerDouble {
public:
    static constexpr const char* path = "/api/summarize";

    // A whole answer around a result object.
    static QByteArray answerBody(const nlohmann::json& result, int totalTokens = 1834,
                                 const char* model = "sorvel-summary-2");
    // The standing result: a summary, a title, two points (one an object), two decisions and
    // three actions, one with an assignee and a due date, one a bare string.
    static nlohmann::json sampleResult();

    SummarizeServerDouble();

    // Answers every later request (after the queue) with this status and body.
    void setStandingAnswer(int status, QByteArray body);
    void enqueue(HttpResponse response);
    // The next request gets its status line at once and its body only when the test writes it
    // into the returned stream (then finish()).
    std::shared_ptr<HttpStream> holdNext(int status = 200);
    // The next request is read and never answered.
    void neverAnswerNext();

    // The route: an answer for "/api/summarize", nothing for other paths.
    std::optional<HttpResponse> answer(const HttpRequest& request, const QByteArray& path);

    [[nodiscard]] QList<nlohmann::json> bodies() const;
    [[nodiscard]] QList<HttpRequest> requests() const;
    [[nodiscard]] int requestCount() const;

private:
    mutable std::mutex m_mutex;
    std::deque<HttpResponse> m_queue;
    HttpResponse m_standing;
    QList<HttpRequest> m_requests;
};

} // namespace sorvel::test
