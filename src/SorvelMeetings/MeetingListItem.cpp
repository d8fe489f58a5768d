/*
 * Turns list rows and the whole list answer into JSON and back, through the to_json and from_json
 * pairs that nlohmann finds by argument type. A row is filled from its nested import when it has
 * one, otherwise from its own keys. The row and answer readers build the full value before
 * assigning it, so a throw on a bad key leaves the caller's object as it was.
 */
#include "MeetingListItem.h"

#include "MeetingJSONFields.h"

namespace sorvel::meetings {
namespace {

using sorvel::json::optionalField;

// The "import" object of a list row; read, never written or kept beyond the row.
struct BackendImportPayload {
    QString id;
    std::optional<QString> name;
    std::optional<QString> status;
    std::optional<QString> createdAt;
};

void from_json(const nlohmann::json& json, BackendImportPayload& payload) {
    MeetingJSONFields::requireObject(json);
    payload.id = sorvel::json::field<QString>(json, "id");
    payload.name = optionalField<QString>(json, "name");
    payload.status = optionalField<QString>(json, "status");
    payload.createdAt = optionalField<QString>(json, "created_at");
    // Checked for their type, as every key of the row is, though the row keeps neither.
    (void)optionalField<QString>(json, "completed_at");
    (void)optionalField<QString>(json, "updated_at");
}

const QString untitledRowTitle = QStringLiteral("Встреча");

} // namespace

void to_json(nlohmann::json& json, const MeetingListItem& item) {
    json = nlohmann::json{{"id", item.id}, {"title", item.title}};
    sorvel::json::putOptional(json, "import_id", item.importID);
    // The state goes out under "status", which the reader takes when "meeting_status" is absent.
    sorvel::json::putOptional(json, "status", item.status);
    sorvel::json::putOptional(json, "started_at", item.startedAt);
    sorvel::json::putOptional(json, "created_at", item.createdAt);
}

void from_json(const nlohmann::json& json, MeetingListItem& item) {
    MeetingJSONFields::requireObject(json);
    MeetingListItem read;
    if (const auto payload = optionalField<BackendImportPayload>(json, "import")) {
        // One id fills both fields: an import "imp-7" becomes a row whose id and import id are
        // both "imp-7".
        read.id = MeetingID(payload->id);
        read.importID = MeetingImportID(payload->id);
        // A missing name and an empty one both give the fallback title; a name made of spaces is
        // kept.
        read.title = payload->name && !payload->name->isEmpty() ? *payload->name : untitledRowTitle;
        read.status = optionalField<QString>(json, "meeting_status");
        if (!read.status) read.status = payload->status;
        read.startedAt = payload->createdAt;
        read.createdAt = payload->createdAt;
    } else {
        read.id = sorvel::json::field<MeetingID>(json, "id");
        read.importID = optionalField<MeetingImportID>(json, "import_id");
        read.title = sorvel::json::field<QString>(json, "title");
        // Both keys are read before one is chosen, so a "status" of the wrong type fails the row
        // even when "meeting_status" wins.
        const auto meetingStatus = optionalField<QString>(json, "meeting_status");
        const auto status = optionalField<QString>(json, "status");
        read.status = meetingStatus ? meetingStatus : status;
        read.startedAt = optionalField<QString>(json, "started_at");
        read.createdAt = optionalField<QString>(json, "created_at");
    }
    item = std::move(read);
}

void to_json(nlohmann::json& json, const MeetingListResponse& response) {
    json = nlohmann::json{{"items", response.items}};
}

void from_json(const nlohmann::json& json, MeetingListResponse& response) {
    MeetingJSONFields::requireObject(json);
    response = {MeetingJSONFields::requiredArray<MeetingListItem>(json, "items")};
}

} // namespace sorvel::meetings
