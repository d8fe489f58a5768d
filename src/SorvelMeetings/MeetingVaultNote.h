#pragma once

#include "MeetingDetail.h"

#include <QString>

namespace sorvel::meetings {

// The Markdown note of a meeting: whether it has anything worth keeping, its base name and text.
namespace MeetingVaultNote {

// A transcript, or the summary text chosen as the note shows it, that is not blank.
bool hasContent(const MeetingDetail& detail);
// The title as it stands, or "Встреча" for an empty title and for "Импорт".
QString baseName(const MeetingDetail& detail);
// Title, summary, key points, decisions, tasks and transcript, empty blocks left out, no front
// matter, one final line feed.
QString markdown(const MeetingDetail& detail);

} // namespace MeetingVaultNote

} // namespace sorvel::meetings
