#pragma once

#include "MeetingBackendAPI.h"
#include "SorvelAPI/APIClient.h"

namespace sorvel::meetings {

// The meetings family over the server client: each operation builds its endpoint and sends it,
// returning the decoded answer or the client's error unchanged (a body that cannot be encoded,
// or an id that cannot be a path segment, fails before anything is sent). No retry of its own,
// no cache; copies are interchangeable.
class APIClientMeetingBackend final : public MeetingBackendAPI {
public:
    explicit APIClientMeetingBackend(api::APIClient apiClient)
        : m_apiClient(std::move(apiClient)) {}

    [[nodiscard]] const api::APIClient& apiClient() const { return m_apiClient; }

    QCoro::Task<MeetingDraftResponse> createDraft(MeetingDraftRequest request) const override;
    QCoro::Task<MeetingImportResponse> importMeeting(MeetingImportRequest request) const override;
    QCoro::Task<MeetingDraftResponse>
    reportTranscriptionError(MeetingImportID importID,
                             MeetingTranscriptionErrorRequest request) const override;
    // 200 meetings of every status.
    QCoro::Task<MeetingListResponse> listMeetings() const override;
    QCoro::Task<MeetingDetail> meetingDetail(MeetingID id) const override;
    QCoro::Task<MeetingDetail> updateMeeting(MeetingID id, MeetingUpdateRequest request) const override;
    QCoro::Task<MeetingDetail> prepareMeetingSummary(MeetingImportID importID) const override;
    QCoro::Task<MeetingDetail> saveMeetingToMemory(MeetingImportID importID,
                                                   MeetingSaveToMemoryRequest request) const override;
    QCoro::Task<MeetingDetail> finalizeMeeting(MeetingImportID importID,
                                               MeetingFinalizeRequest request) const override;
    QCoro::Task<api::EmptyResponse> deleteMeeting(MeetingID id) const override;
    // 200 graphs, archived ones included.
    QCoro::Task<MeetingGraphListResponse> listGraphs() const override;

private:
    api::APIClient m_apiClient;
};

} // namespace sorvel::meetings
