#pragma once

#include "MeetingImportJob.h"

namespace sorvel::meetings {

// The answer to a draft registration and to a transcription error report.
struct MeetingDraftResponse {
    MeetingImportJob importJob;

    [[nodiscard]] MeetingImportID importID() const { return importJob.importID(); }
    [[nodiscard]] const std::optional<MeetingID>& meetingID() const { return importJob.meetingID; }
    [[nodiscard]] const std::optional<QString>& status() const { return importJob.status; }

    friend bool operator==(const MeetingDraftResponse&, const MeetingDraftResponse&) = default;
};

// Written nested, {"import": job}; read nested or flat ("import_id", "status"?, "stage"?).
void to_json(nlohmann::json& json, const MeetingDraftResponse& response);
void from_json(const nlohmann::json& json, MeetingDraftResponse& response);

} // namespace sorvel::meetings
