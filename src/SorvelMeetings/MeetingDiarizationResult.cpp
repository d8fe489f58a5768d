/*
 * Converts a separation result to and from a JSON object with one "segments" array, leaving each
 * span to the segment type's own conversions.
 */
#include "MeetingDiarizationResult.h"

#include "MeetingJSONFields.h"

namespace sorvel::meetings {

void to_json(nlohmann::json& json, const MeetingDiarizationResult& result) {
    json = nlohmann::json{{"segments", result.segments}};
}

void from_json(const nlohmann::json& json, MeetingDiarizationResult& result) {
    MeetingJSONFields::requireObject(json);
    result.segments = MeetingJSONFields::requiredArray<MeetingDiarizationSegment>(json, "segments");
}

} // namespace sorvel::meetings
