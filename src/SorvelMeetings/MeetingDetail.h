#pragma once

#include "MeetingIDs.h"
#include "MeetingImportJob.h"
#include "MeetingImportSummaryActionItem.h"
#include "MeetingMetadataValue.h"
#include "MeetingSpeakerImportDTO.h"
#include "MeetingTaskItem.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace sorvel::meetings {

// One meeting with its states, transcript, summary and tasks: the server's detail, and the
// application's in-memory form of any record's summary. Made field by field, it keeps what it is
// given; only reading JSON applies the defaults and fallbacks.
struct MeetingDetail {
    MeetingID id;
    std::optional<MeetingImportID> importID;
    std::optional<MeetingImportJob> importJob;
    QString title;
    // The meeting's state, the meeting-state word when the server sends one.
    std::optional<QString> status;
    std::optional<QString> meetingStatus;
    // The speakers await the user's review.
    bool speakerReviewRequired = false;
    std::optional<QString> summaryStatus;
    std::optional<QString> transcriptStatus;
    QString transcript;
    // The summary sent under "summary_text" and the one sent under "summary".
    QString summaryText;
    QString summary;
    QStringList keyPoints;
    QStringList decisions;
    std::vector<MeetingImportSummaryActionItem> actionItems;
    std::vector<MeetingSpeakerImportDTO> speakers;
    std::vector<MeetingTaskItem> tasks;
    std::map<QString, MeetingMetadataValue> metadata;
    std::optional<QString> startedAt;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static inline const QString untitled = QStringLiteral("Встреча");

    friend bool operator==(const MeetingDetail&, const MeetingDetail&) = default;
};

// Reading: id from "id", else the "import" job's id, else the required "import_id"; the title
// from "title", else "name", else the job's name, "Встреча" when empty; "meeting_status" wins
// over "status" and the job's status; a "summary" of another type and a "transcript" that is
// neither text nor a transcript object are ignored; times fall back to the job's. Every other
// key is strict: one unreadable task, item or speaker fails the detail. Writing leaves absent
// optionals out and never writes "name".
void to_json(nlohmann::json& json, const MeetingDetail& detail);
void from_json(const nlohmann::json& json, MeetingDetail& detail);

} // namespace sorvel::meetings
