#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace sorvel::meetings {

// The body that saves a meeting into the user's memory.
struct MeetingSaveToMemoryRequest {
    // The memory graph to save into.
    std::optional<QString> graphID;

    friend bool operator==(const MeetingSaveToMemoryRequest&, const MeetingSaveToMemoryRequest&) = default;
};

// {"graph_id"?}: an empty object without a graph.
void to_json(nlohmann::json& json, const MeetingSaveToMemoryRequest& request);
void from_json(const nlohmann::json& json, MeetingSaveToMemoryRequest& request);

} // namespace sorvel::meetings
