/*
 * Converts a speaker to and from JSON. from_json builds a complete new speaker before assigning
 * it, so a field that throws leaves the target as it was, and absent initials clear old ones.
 */
#include "MeetingSpeakerImportDTO.h"

#include "MeetingJSONFields.h"

namespace sorvel::meetings {

void to_json(nlohmann::json& json, const MeetingSpeakerImportDTO& speaker) {
    json = nlohmann::json{{"id", speaker.id}, {"name", speaker.name}};
    sorvel::json::putOptional(json, "initials", speaker.initials);
}

void from_json(const nlohmann::json& json, MeetingSpeakerImportDTO& speaker) {
    MeetingJSONFields::requireObject(json);
    speaker = MeetingSpeakerImportDTO(sorvel::json::field<QString>(json, "id"),
                                      sorvel::json::field<QString>(json, "name"),
                                      sorvel::json::optionalField<QString>(json, "initials"));
}

} // namespace sorvel::meetings
