#pragma once

#include "SyncChange.h"

#include <vector>

namespace sorvel::api {

// One page of the change log after a cursor.
struct SyncPage {
    QString cursor;
    // In the order they are to be applied.
    std::vector<SyncChange> changes;
    bool hasMore = false;

    friend bool operator==(const SyncPage&, const SyncPage&) = default;
};

// {"cursor", "changes", "has_more"}, all required; one unreadable change fails the page.
void to_json(nlohmann::json& json, const SyncPage& page);
void from_json(const nlohmann::json& json, SyncPage& page);

} // namespace sorvel::api
