/*
 * Wraps a synchronous deletion service in the coroutine-shaped function the client stores, so
 * callers can await a deletion that has already run on their own thread.
 */
#include "MeetingLocalRecordingFileClient.h"

namespace sorvel::meetings {
namespace {

// Both arguments are taken by value because the coroutine's frame must own them.
QCoro::Task<recorder::RecordingFileDeleteResult> deleteWith(recorder::RecordingFileDeletionService service,
                                                            QString recordingPath) {
    co_return service.deleteRecordingFile(recordingPath);
}

} // namespace

MeetingLocalRecordingFileClient
MeetingLocalRecordingFileClient::live(recorder::RecordingFileDeletionService service) {
    return MeetingLocalRecordingFileClient(
        [service](QString recordingPath) { return deleteWith(service, std::move(recordingPath)); });
}

} // namespace sorvel::meetings
