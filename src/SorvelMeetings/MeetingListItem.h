#pragma once

#include "MeetingIDs.h"

#include <optional>
#include <vector>

namespace sorvel::meetings {

// One row of the meetings list; its id is its identity in lists.
struct MeetingListItem {
    MeetingID id;
    // The import that produced the meeting.
    std::optional<MeetingImportID> importID;
    QString title;
    // The meeting's state as the server names it.
    std::optional<QString> status;
    // Date-time texts as the server wrote them.
    std::optional<QString> startedAt;
    std::optional<QString> createdAt;

    friend bool operator==(const MeetingListItem&, const MeetingListItem&) = default;
};

// Read in either form: a row with a non-null "import" object takes id, title, status and times
// from it ("meeting_status" beside it still wins) and ignores its own keys; any other row is the
// meeting form, with "id" and "title" required. Always written in the meeting form.
void to_json(nlohmann::json& json, const MeetingListItem& item);
void from_json(const nlohmann::json& json, MeetingListItem& item);

// The meetings list answer: "items", required; one unreadable row fails the answer.
struct MeetingListResponse {
    std::vector<MeetingListItem> items;

    friend bool operator==(const MeetingListResponse&, const MeetingListResponse&) = default;
};

void to_json(nlohmann::json& json, const MeetingListResponse& response);
void from_json(const nlohmann::json& json, MeetingListResponse& response);

} // namespace sorvel::meetings
