#pragma once

#include "support/HttpMessages.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace sorvel::test {

// The product's meetings family below the base ("/api/meetings…", "/api/graphs"), kept in
// memory and answered in the server's wire shapes: a draft makes an import job (one per
// idempotency key), an import makes its meeting with a summary, the follow-ups change it, a
// failed transcription marks the job. Ids in paths are single percent-decoded segments; a body
// that is not a JSON object gets 400, an unknown id 404, a wrong method 405, each with the
// server's {"detail"} envelope. Mounted on a server that has checked the bearer token; thread-safe.
class MeetingsServerDouble {
public:
    MeetingsServerDouble();

    // The route: an answer for the family's paths, nothing for others.
    std::optional<HttpResponse> answer(const HttpRequest& request, const QByteArray& path);

    // The graphs the list answers with.
    void setGraphs(nlohmann::json graphs);
    // A meeting as the detail answers it, under its "id".
    void putMeeting(const nlohmann::json& detail);
    [[nodiscard]] std::optional<nlohmann::json> meeting(const QString& id) const;
    [[nodiscard]] std::optional<nlohmann::json> job(const QString& importID) const;

private:
    HttpResponse draft(const nlohmann::json& body);
    HttpResponse import(const nlohmann::json& body);
    HttpResponse onImport(const QByteArray& method, const QString& importID, const QString& step,
                          const nlohmann::json& body);
    HttpResponse onMeeting(const QByteArray& method, const QString& id, const nlohmann::json& body);
    HttpResponse list() const;
    std::optional<QString> meetingOfImport(const QString& importID) const;

    mutable std::mutex m_mutex;
    int m_serial = 0;
    std::map<QString, nlohmann::json> m_jobs;
    std::map<QString, QString> m_jobByKey;
    std::map<QString, nlohmann::json> m_meetings;
    nlohmann::json m_graphs;
};

} // namespace sorvel::test
