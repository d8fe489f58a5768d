#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace sorvel::meetings {

// One speaker that transcript segments point to by id.
struct MeetingSpeakerImportDTO {
    QString id;
    // The name or label shown for the speaker.
    QString name;
    // The short mark shown for the speaker.
    std::optional<QString> initials;

    MeetingSpeakerImportDTO() = default;
    MeetingSpeakerImportDTO(QString id, QString name, std::optional<QString> initials = std::nullopt)
        : id(std::move(id))
        , name(std::move(name))
        , initials(std::move(initials)) {}

    friend bool operator==(const MeetingSpeakerImportDTO&, const MeetingSpeakerImportDTO&) = default;
};

// {"id", "name", "initials"?}: absent initials are left out; null reads as absent; a missing or
// mistyped field throws DecodingError.
void to_json(nlohmann::json& json, const MeetingSpeakerImportDTO& speaker);
void from_json(const nlohmann::json& json, MeetingSpeakerImportDTO& speaker);

} // namespace sorvel::meetings
