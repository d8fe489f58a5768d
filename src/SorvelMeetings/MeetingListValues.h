#pragma once

#include "MeetingIDs.h"

#include "SorvelRecorder/RecordingFileDeleteResult.h"

#include <QString>
#include <array>
#include <optional>

namespace sorvel::meetings {

// The three tabs of an open meeting.
enum class MeetingDetailTab { transcript, summary, tasks };

namespace MeetingDetailTabs {
inline constexpr std::array<MeetingDetailTab, 3> allCases{MeetingDetailTab::transcript, MeetingDetailTab::summary,
                                                          MeetingDetailTab::tasks};
QString rawValue(MeetingDetailTab tab);
// Exactly "transcript", "summary" or "tasks".
std::optional<MeetingDetailTab> fromRawValue(const QString& text);
} // namespace MeetingDetailTabs

// The pending re-fetch of the meeting a just-imported local recording made.
struct LocalRecordingMeetingRefresh {
    MeetingID meetingID;
    MeetingImportID importID;
    qint64 attempt = 0;
    friend bool operator==(const LocalRecordingMeetingRefresh&, const LocalRecordingMeetingRefresh&) = default;
};

// A deleted meeting left its local audio file behind.
struct MeetingLocalRecordingDeleteWarning {
    QString recordingPath;
    recorder::RecordingFileDeleteResult result = recorder::RecordingFileDeleteResult::unknownError;

    // Empty for a success and for a file that was already gone.
    [[nodiscard]] QString message() const;
    friend bool operator==(const MeetingLocalRecordingDeleteWarning&, const MeetingLocalRecordingDeleteWarning&) = default;
};

} // namespace sorvel::meetings
