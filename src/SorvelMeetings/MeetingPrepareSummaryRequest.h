#pragma once

#include <nlohmann/json.hpp>

namespace sorvel::meetings {

// The body that asks the server to prepare a meeting's summary: no fields, always "{}".
struct MeetingPrepareSummaryRequest {
    friend bool operator==(const MeetingPrepareSummaryRequest&,
                           const MeetingPrepareSummaryRequest&) = default;
};

inline void to_json(nlohmann::json& json, const MeetingPrepareSummaryRequest&) {
    json = nlohmann::json::object();
}

// Any JSON value reads, whatever it holds.
inline void from_json(const nlohmann::json&, MeetingPrepareSummaryRequest&) {}

} // namespace sorvel::meetings
