/*
 * Sorts rows by creation instant, parsing each date once beforehand instead of at each comparison.
 */
#include "MeetingListOrdering.h"

#include "SorvelStorage/JsonCodec.h"

#include <algorithm>

namespace sorvel::meetings::MeetingListOrdering {

std::vector<MeetingListItem> newestFirst(std::vector<MeetingListItem> meetings) {
    struct Keyed {
        std::optional<qint64> instant;
        MeetingListItem item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(meetings.size());
    for (auto& item : meetings) {
        std::optional<qint64> instant;
        if (item.createdAt && !item.createdAt->isEmpty())
            if (const auto date = json::parseIsoDate(*item.createdAt)) instant = date->toMSecsSinceEpoch();
        // The item is moved only after its date has been read from it.
        keyed.push_back({instant, std::move(item)});
    }
    // Comparing instants makes offsets irrelevant: 10:00+03:00 is 07:00Z and so comes after
    // 08:00Z. Two undated rows compare as equal, which a valid ordering needs and which lets the
    // stable sort keep their order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.instant && !b.instant) return true;
        if (a.instant && b.instant) return *a.instant > *b.instant;
        return false;
    });
    std::vector<MeetingListItem> ordered;
    ordered.reserve(keyed.size());
    for (auto& entry : keyed) ordered.push_back(std::move(entry.item));
    return ordered;
}

} // namespace sorvel::meetings::MeetingListOrdering
