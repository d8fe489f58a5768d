#pragma once

#include "MeetingListItem.h"

#include <vector>

namespace sorvel::meetings {

// The one order of the meetings list.
namespace MeetingListOrdering {

// Newest creation time first; rows whose "created_at" is no zoned RFC 3339 time come last, and
// ties keep their input order.
std::vector<MeetingListItem> newestFirst(std::vector<MeetingListItem> meetings);

} // namespace MeetingListOrdering

} // namespace sorvel::meetings
