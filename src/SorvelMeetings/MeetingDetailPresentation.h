#pragma once

#include "MeetingDetail.h"
#include "MeetingListItem.h"

#include <QString>
#include <optional>

namespace sorvel::meetings {

// Rules of how an open meeting is shown and named.
namespace MeetingDetailPresentation {

// Trimmed; each run of \ / : * ? " < > | becomes "-", then each run of white space "-"; "meeting"
// when nothing is left.
QString sanitizeFileName(const QString& text);
// The detail's title, else the row's; "Встреча" for an empty title and for "Импорт".
QString title(const std::optional<MeetingDetail>& detail, const std::optional<MeetingListItem>& listItem);

} // namespace MeetingDetailPresentation

} // namespace sorvel::meetings
