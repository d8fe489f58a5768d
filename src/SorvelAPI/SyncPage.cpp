/*
 * Writes a page as JSON and reads it back, its changes going through their own conversions.
 */
#include "SyncPage.h"

#include "SorvelStorage/JsonCodec.h"

namespace sorvel::api {

void to_json(nlohmann::json& json, const SyncPage& page) {
    json = nlohmann::json{{"cursor", page.cursor}, {"changes", page.changes}, {"has_more", page.hasMore}};
}

void from_json(const nlohmann::json& json, SyncPage& page) {
    // Filled aside, so a missing "has_more" leaves the caller's page unchanged.
    SyncPage read;
    read.cursor = sorvel::json::field<QString>(json, "cursor");
    read.changes = sorvel::json::field<std::vector<SyncChange>>(json, "changes");
    read.hasMore = sorvel::json::field<bool>(json, "has_more");
    page = std::move(read);
}

} // namespace sorvel::api
