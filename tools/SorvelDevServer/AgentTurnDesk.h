#pragma once

#include "ServerDoubles/HttpMessages.h"

#include <QByteArray>
#include <QString>
#include <mutex>
#include <optional>
#include <set>

namespace sorvel::devserver {

// "/api/agent/turn" by rules instead of a language model, over the real wire format. The first
// step calls tools the question's words ask for ("помнишь"/"решили" search the memory,
// "задач"/"напомни" set a task, "который час"/"сегодня" ask the time, "карточк" posts a card,
// "напиши"/"сообщени" drafts a message); the next one answers from the tool messages, naming a
// memory source as "#N", or says "МОЛЧУ" when nothing was found. Failure words: "статус 404",
// "статус 500", "статус 502", "статус 503" answer with that status; "медленно" answers after
// three seconds; "просрочь" refuses the second step once with 401, as an expired token would;
// "каждый шаг" asks for the time at every step, so the turn runs out of steps. Thread-safe.
class AgentTurnDesk {
public:
    static inline const QByteArray path = "/api/agent/turn";

    std::optional<doubles::HttpResponse> answer(const doubles::HttpRequest& request, const QByteArray& path,
                                                const QString& account);

private:
    std::mutex m_mutex;
    // The steps (account, question, step) "просрочь" has refused once.
    std::set<QString> m_refused;
};

} // namespace sorvel::devserver
