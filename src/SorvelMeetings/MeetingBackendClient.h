#pragma once

#include "MeetingBackendAPI.h"

#include <functional>
#include <memory>

namespace sorvel::meetings {

// The meetings family as the meetings flows hold it: one function per operation, so a test or a
// preview can replace any of them.
struct MeetingBackendClient {
    std::function<QCoro::Task<MeetingDraftResponse>(MeetingDraftRequest)> createDraft;
    std::function<QCoro::Task<MeetingImportResponse>(MeetingImportRequest)> importMeeting;
    std::function<QCoro::Task<MeetingDraftResponse>(MeetingImportID, MeetingTranscriptionErrorRequest)>
        reportTranscriptionError;
    std::function<QCoro::Task<MeetingListResponse>()> listMeetings;
    std::function<QCoro::Task<MeetingDetail>(MeetingID)> meetingDetail;
    std::function<QCoro::Task<MeetingDetail>(MeetingID, MeetingUpdateRequest)> updateMeeting;
    std::function<QCoro::Task<MeetingDetail>(MeetingImportID)> prepareMeetingSummary;
    std::function<QCoro::Task<MeetingDetail>(MeetingImportID, MeetingSaveToMemoryRequest)>
        saveMeetingToMemory;
    std::function<QCoro::Task<MeetingDetail>(MeetingImportID, MeetingFinalizeRequest)> finalizeMeeting;
    std::function<QCoro::Task<api::EmptyResponse>(MeetingID)> deleteMeeting;
    std::function<QCoro::Task<MeetingGraphListResponse>()> listGraphs;

    // Every operation forwarded to the backend, which the functions share.
    static MeetingBackendClient over(std::shared_ptr<const MeetingBackendAPI> backend);
};

} // namespace sorvel::meetings
