/*
 * Converts one speaker span to and from a JSON object with its label, start and end.
 */
#include "MeetingDiarizationSegment.h"

#include "MeetingJSONFields.h"

namespace sorvel::meetings {

void to_json(nlohmann::json& json, const MeetingDiarizationSegment& segment) {
    // Both times pass through finiteTime because JSON has no number for infinity or NaN.
    json = nlohmann::json{{"speaker", segment.speaker},
                          {"start", MeetingJSONFields::finiteTime(segment.start, "start")},
                          {"end", MeetingJSONFields::finiteTime(segment.end, "end")}};
}

void from_json(const nlohmann::json& json, MeetingDiarizationSegment& segment) {
    MeetingJSONFields::requireObject(json);
    // Assigned only once all three fields are read, so an exception from any of them leaves the
    // segment unchanged.
    segment = MeetingDiarizationSegment(sorvel::json::field<QString>(json, "speaker"),
                                        sorvel::json::field<double>(json, "start"),
                                        sorvel::json::field<double>(json, "end"));
}

} // namespace sorvel::meetings
