#pragma once

#include "MeetingEndpoints.h"

#include <QCoro/QCoroTask>

namespace sorvel::meetings {

// The eleven operations of the server's meetings family that the rest of the system programs
// against. Implementations keep no mutable state, so calls may run at the same time.
class MeetingBackendAPI {
public:
    virtual ~MeetingBackendAPI() = default;

    virtual QCoro::Task<MeetingDraftResponse> createDraft(MeetingDraftRequest request) const = 0;
    virtual QCoro::Task<MeetingImportResponse> importMeeting(MeetingImportRequest request) const = 0;
    virtual QCoro::Task<MeetingDraftResponse>
    reportTranscriptionError(MeetingImportID importID, MeetingTranscriptionErrorRequest request) const = 0;
    virtual QCoro::Task<MeetingListResponse> listMeetings() const = 0;
    virtual QCoro::Task<MeetingDetail> meetingDetail(MeetingID id) const = 0;
    virtual QCoro::Task<MeetingDetail> updateMeeting(MeetingID id, MeetingUpdateRequest request) const = 0;
    virtual QCoro::Task<MeetingDetail> prepareMeetingSummary(MeetingImportID importID) const = 0;
    virtual QCoro::Task<MeetingDetail> saveMeetingToMemory(MeetingImportID importID,
                                                           MeetingSaveToMemoryRequest request) const = 0;
    virtual QCoro::Task<MeetingDetail> finalizeMeeting(MeetingImportID importID,
                                                       MeetingFinalizeRequest request) const = 0;
    virtual QCoro::Task<api::EmptyResponse> deleteMeeting(MeetingID id) const = 0;
    virtual QCoro::Task<MeetingGraphListResponse> listGraphs() const = 0;
};

} // namespace sorvel::meetings
