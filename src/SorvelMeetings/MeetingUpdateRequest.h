#pragma once

#include "MeetingSpeakerImportDTO.h"

#include <optional>
#include <vector>

namespace sorvel::meetings {

// The body that changes an imported meeting's memory graph or its speakers.
struct MeetingUpdateRequest {
    std::optional<QString> graphID;
    std::optional<std::vector<MeetingSpeakerImportDTO>> speakers;

    friend bool operator==(const MeetingUpdateRequest&, const MeetingUpdateRequest&) = default;
};

// {"graph_id"?, "speakers"?}: an empty object when both are absent.
void to_json(nlohmann::json& json, const MeetingUpdateRequest& request);
void from_json(const nlohmann::json& json, MeetingUpdateRequest& request);

} // namespace sorvel::meetings
