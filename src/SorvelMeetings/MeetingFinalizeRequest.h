#pragma once

#include "MeetingSpeakerImportDTO.h"

#include <optional>
#include <vector>

namespace sorvel::meetings {

// The body that finalizes a meeting.
struct MeetingFinalizeRequest {
    std::optional<QString> title;
    std::optional<QString> graphID;
    // "auto" when the server chooses the graph (both flags true), "selected" for the user's choice
    // in graphID (both false).
    std::optional<QString> graphSelectionMode;
    bool autoGraph = false;
    bool autoSelectGraph = false;
    // The speakers with their final names.
    std::optional<std::vector<MeetingSpeakerImportDTO>> speakers;

    friend bool operator==(const MeetingFinalizeRequest&, const MeetingFinalizeRequest&) = default;
};

// "auto_graph" and "auto_select_graph" always written and required; the rest left out when absent.
void to_json(nlohmann::json& json, const MeetingFinalizeRequest& request);
void from_json(const nlohmann::json& json, MeetingFinalizeRequest& request);

} // namespace sorvel::meetings
