#pragma once

#include "SorvelRecorder/RecordingFileDeletionService.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace sorvel::meetings {

// Deleting a local recording file, as the meetings list flow reaches it.
struct MeetingLocalRecordingFileClient {
    // An absolute path inside the recordings root to the outcome; never fails.
    using DeleteRecordingFile =
        std::function<QCoro::Task<recorder::RecordingFileDeleteResult>(QString recordingPath)>;

    DeleteRecordingFile deleteRecordingFile;

    explicit MeetingLocalRecordingFileClient(DeleteRecordingFile deleteRecordingFile)
        : deleteRecordingFile(std::move(deleteRecordingFile)) {}

    static MeetingLocalRecordingFileClient live(recorder::RecordingFileDeletionService service);
};

} // namespace sorvel::meetings
