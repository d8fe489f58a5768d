/*
 * Wraps a backend object in a set of replaceable functions. Each function holds its own share of
 * the backend and forwards its arguments by move, adding no checks or error handling.
 */
#include "MeetingBackendClient.h"

namespace sorvel::meetings {

MeetingBackendClient MeetingBackendClient::over(std::shared_ptr<const MeetingBackendAPI> backend) {
    // Starts with empty functions, and calling an empty std::function throws
    // std::bad_function_call. An operation added to the struct therefore needs its assignment here
    // too.
    MeetingBackendClient client;
    // The captured shared pointer keeps the backend alive as long as any copy of this function
    // exists, even after the client is gone. The backend must not be null: it is first
    // dereferenced when an operation is called.
    client.createDraft = [backend](MeetingDraftRequest request) {
        return backend->createDraft(std::move(request));
    };
    client.importMeeting = [backend](MeetingImportRequest request) {
        return backend->importMeeting(std::move(request));
    };
    client.reportTranscriptionError = [backend](MeetingImportID importID,
                                                MeetingTranscriptionErrorRequest request) {
        return backend->reportTranscriptionError(std::move(importID), std::move(request));
    };
    client.listMeetings = [backend] { return backend->listMeetings(); };
    client.meetingDetail = [backend](MeetingID id) { return backend->meetingDetail(std::move(id)); };
    client.updateMeeting = [backend](MeetingID id, MeetingUpdateRequest request) {
        return backend->updateMeeting(std::move(id), std::move(request));
    };
    client.prepareMeetingSummary = [backend](MeetingImportID importID) {
        return backend->prepareMeetingSummary(std::move(importID));
    };
    client.saveMeetingToMemory = [backend](MeetingImportID importID, MeetingSaveToMemoryRequest request) {
        return backend->saveMeetingToMemory(std::move(importID), std::move(request));
    };
    client.finalizeMeeting = [backend](MeetingImportID importID, MeetingFinalizeRequest request) {
        return backend->finalizeMeeting(std::move(importID), std::move(request));
    };
    client.deleteMeeting = [backend](MeetingID id) { return backend->deleteMeeting(std::move(id)); };
    client.listGraphs = [backend] { return backend->listGraphs(); };
    return client;
}

} // namespace sorvel::meetings
