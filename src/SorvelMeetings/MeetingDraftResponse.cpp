/*
 * Writes the job nested under "import" and leaves reading, in whichever shape, to
 * MeetingImportJob::fromAnswer.
 */
#include "MeetingDraftResponse.h"

namespace sorvel::meetings {

void to_json(nlohmann::json& json, const MeetingDraftResponse& response) {
    json = nlohmann::json{{"import", response.importJob}};
}

void from_json(const nlohmann::json& json, MeetingDraftResponse& response) {
    response = MeetingDraftResponse{MeetingImportJob::fromAnswer(json)};
}

} // namespace sorvel::meetings
