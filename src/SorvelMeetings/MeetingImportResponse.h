#pragma once

#include "MeetingImportJob.h"
#include "MeetingImportSummary.h"

namespace sorvel::meetings {

// The server's answer to a transcript import.
struct MeetingImportResponse {
    MeetingImportJob importJob;
    MeetingImportSummary summary;
    // Whether the server reports the transcript as stored.
    std::optional<bool> transcriptSaved;

    [[nodiscard]] MeetingImportID importID() const { return importJob.importID(); }
    [[nodiscard]] const std::optional<MeetingID>& meetingID() const { return importJob.meetingID; }
    [[nodiscard]] const std::optional<QString>& status() const { return importJob.status; }

    // The summary of an answer object: a readable "summary" object; else a non-blank "summary"
    // text with the lists beside it at the top level (those read strictly); else the empty one.
    static MeetingImportSummary decodeSummary(const nlohmann::json& answer);

    friend bool operator==(const MeetingImportResponse&, const MeetingImportResponse&) = default;
};

// The job from "import", else from "import_id", "status" and "stage"; the summary by
// decodeSummary; "transcript_saved" a truth value or absent. Written with "import", the summary
// as an object and "transcript_saved" when present.
void to_json(nlohmann::json& json, const MeetingImportResponse& response);
void from_json(const nlohmann::json& json, MeetingImportResponse& response);

} // namespace sorvel::meetings
