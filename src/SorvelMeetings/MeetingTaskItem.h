#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace sorvel::meetings {

// One task of a meeting; its id is its identity in lists.
struct MeetingTaskItem {
    QString id;
    QString text;
    // Who is to do it.
    std::optional<QString> assignee;
    // The due date as written.
    std::optional<QString> due;
    // The task's state word.
    QString status;

    friend bool operator==(const MeetingTaskItem&, const MeetingTaskItem&) = default;
};

// {"id", "text", "assignee"?, "due"?, "status"}: strict, null read as absent, absent left out.
void to_json(nlohmann::json& json, const MeetingTaskItem& task);
void from_json(const nlohmann::json& json, MeetingTaskItem& task);

} // namespace sorvel::meetings
