#pragma once

#include "HttpMessages.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace sorvel::doubles {

// One account's AI memory and memory chats below the base, in the server's wire shapes:
// "/api/memory…" (remember, queue, search, source pages, list, delete, export) and "/api/chats…". An addition queues a job that is "queued", then "running", then "done", a
// step each; its facts are the text's sentences. Ids in paths are single percent-decoded
// segments; an unknown id gets 404, a wrong method 405, a body that is no JSON object 400.
// Thread-safe.
class MemoryServerDouble {
public:
    // Milliseconds on the server's clock; the job steps are measured on it.
    using Now = std::function<qint64()>;

    explicit MemoryServerDouble(Now now = {}, qint64 stepMs = 2000);

    // The route: an answer for the family's paths, nothing for others.
    std::optional<HttpResponse> answer(const HttpRequest& request, const QByteArray& path);

    static inline const QString severalSources = QStringLiteral("Факты из разных встреч - сверь даты");

    // The chat's answer when no remembered line shares a word with the question.
    static inline const QString noAnswer = QStringLiteral("В памяти об этом ничего нет.");

    // The sentences a text is broken into, as facts.
    static QStringList facts(const QString& text);
    // Where an answer was found, counting records and notes apart: "Нашёл в 1 заметке.",
    // "Нашёл в 2 записях и 1 заметке.".
    static QString foundIn(qsizetype records, qsizetype notes);

    [[nodiscard]] nlohmann::json save() const;
    // A state it did not write throws nlohmann::json::exception.
    void restore(const nlohmann::json& state);

private:
    struct Source {
        qint64 id = 0;
        qint64 job = 0;
        QString title;
        QString text;
        QString kind;
        QString eventID;
        QString occurredAt;
        qint64 createdMs = 0;
    };

    HttpResponse remember(const nlohmann::json& body);
    HttpResponse queue() const;
    HttpResponse list() const;
    HttpResponse page(const Source& source, const QByteArray& query) const;
    // The facts that share a word stem with "lexical_q", most shared first; a warning when they
    // come from more than one source.
    HttpResponse search(const QByteArray& query) const;
    HttpResponse exportAll() const;
    std::optional<HttpResponse> chats(const HttpRequest& request, const QStringList& segments,
                                      const std::optional<nlohmann::json>& body);
    QString stateOf(const Source& source) const;
    int aheadOf(const Source& source) const;
    nlohmann::json chatJson(const nlohmann::json& chat) const;
    nlohmann::json answerTo(const QString& question, const QString& chatID);
    static QString dayOf(const Source& source);

    mutable std::mutex m_mutex;
    Now m_now;
    qint64 m_stepMs;
    qint64 m_serial = 0;
    std::map<qint64, Source> m_sources;
    // id → {chat, messages}
    std::map<QString, nlohmann::json> m_chats;
    // Idempotency-Key → the answer first given to it.
    std::map<QString, nlohmann::json> m_answered;
};

} // namespace sorvel::doubles
