#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace sorvel::meetings {

// One action item of a meeting summary, as the server gives it.
struct MeetingImportSummaryActionItem {
    // What is to be done.
    QString text;
    // Who is to do it, as the server names the person.
    std::optional<QString> assignee;
    // The due date as the server gives it; never parsed here.
    std::optional<QString> due;
    // An identifier the server attaches to the item.
    std::optional<QString> candidateID;

    MeetingImportSummaryActionItem() = default;
    MeetingImportSummaryActionItem(QString text, std::optional<QString> assignee = std::nullopt,
                                   std::optional<QString> due = std::nullopt,
                                   std::optional<QString> candidateID = std::nullopt)
        : text(std::move(text))
        , assignee(std::move(assignee))
        , due(std::move(due))
        , candidateID(std::move(candidateID)) {}

    friend bool operator==(const MeetingImportSummaryActionItem&,
                           const MeetingImportSummaryActionItem&) = default;
};

// {"text", "assignee"?, "due"?, "candidate_id"?}: absent values are left out; null reads as
// absent; a missing text or any mistyped field throws DecodingError. Nothing is trimmed.
void to_json(nlohmann::json& json, const MeetingImportSummaryActionItem& item);
void from_json(const nlohmann::json& json, MeetingImportSummaryActionItem& item);

} // namespace sorvel::meetings
