#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace sorvel::meetings {

// One span of speech attributed to one speaker. Nothing is checked when it is made: consumers
// skip or discount spans with a blank label, times that are not finite or a start after the end.
struct MeetingDiarizationSegment {
    // The separation engine's opaque label (equal texts: one speaker within a recording), or
    // "owner-track" for the user's spans found by the track splitter.
    QString speaker;
    // Seconds from the beginning of the recording.
    double start = 0;
    double end = 0;

    MeetingDiarizationSegment() = default;
    MeetingDiarizationSegment(QString speaker, double start, double end)
        : speaker(std::move(speaker))
        , start(start)
        , end(end) {}

    friend bool operator==(const MeetingDiarizationSegment&, const MeetingDiarizationSegment&) = default;
};

// {"speaker", "start", "end"}, all required. Writing a time that is not finite throws
// EncodingError; reading a missing or mistyped key throws DecodingError.
void to_json(nlohmann::json& json, const MeetingDiarizationSegment& segment);
void from_json(const nlohmann::json& json, MeetingDiarizationSegment& segment);

} // namespace sorvel::meetings
