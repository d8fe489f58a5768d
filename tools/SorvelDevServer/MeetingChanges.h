#pragma once

#include "ServerDoubles/HttpMessages.h"

#include <QString>
#include <optional>

namespace sorvel::devserver {

// The change feed entry a successful meetings request makes: "meeting.created" for an import,
// "meeting.updated" for an edit or a follow-up (summary, memory, finalize), "meeting.deleted" for
// a deletion; nothing for reads, drafts and refusals.
struct MeetingChange {
    QString type;
    QString entityID;
};

std::optional<MeetingChange> meetingChangeOf(const doubles::HttpRequest& request, const QByteArray& path,
                                             const doubles::HttpResponse& response);

} // namespace sorvel::devserver
