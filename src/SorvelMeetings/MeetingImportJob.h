#pragma once

#include "MeetingIDs.h"

#include <optional>

namespace sorvel::meetings {

// One import job of the server. Its texts are carried through as the server wrote them: times
// are not parsed, states and stages not compared, progress not scaled.
struct MeetingImportJob {
    // The job's id, which is the meeting's import id.
    QString id;
    std::optional<MeetingID> meetingID;
    std::optional<QString> graphID;
    std::optional<QString> kind;
    std::optional<QString> status;
    std::optional<QString> stage;
    std::optional<double> progress;
    // The import's display name.
    std::optional<QString> name;
    std::optional<qint64> sizeBytes;
    std::optional<QString> mimeType;
    std::optional<QString> url;
    std::optional<QString> textExcerpt;
    std::optional<QString> episodeID;
    // Graph nodes and edges the server extracted.
    std::optional<qint64> entitiesFound;
    std::optional<qint64> edgesFound;
    std::optional<QString> errorMessage;
    std::optional<QString> createdAt;
    std::optional<QString> startedAt;
    std::optional<QString> completedAt;

    [[nodiscard]] MeetingImportID importID() const { return MeetingImportID(id); }

    // The job of an answer object: its "import" object when that is present and not null (a
    // malformed one fails), otherwise one made of the required "import_id" and the optional
    // "status" and "stage" beside it.
    static MeetingImportJob fromAnswer(const nlohmann::json& answer);

    friend bool operator==(const MeetingImportJob&, const MeetingImportJob&) = default;
};

// "id" required; every other key optional, null read as absent, absent left out.
void to_json(nlohmann::json& json, const MeetingImportJob& job);
void from_json(const nlohmann::json& json, MeetingImportJob& job);

} // namespace sorvel::meetings
