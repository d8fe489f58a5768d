#pragma once

#include "MeetingDiarizationSegment.h"

#include <vector>

namespace sorvel::meetings {

// The output of one speaker separation: the spans in the order the producer gives them.
struct MeetingDiarizationResult {
    std::vector<MeetingDiarizationSegment> segments;

    friend bool operator==(const MeetingDiarizationResult&, const MeetingDiarizationResult&) = default;
};

// {"segments": [...]}; any element that fails to read fails the result.
void to_json(nlohmann::json& json, const MeetingDiarizationResult& result);
void from_json(const nlohmann::json& json, MeetingDiarizationResult& result);

} // namespace sorvel::meetings
