/*
 * Implements the meeting operations by handing a small endpoint-building lambda to one shared
 * coroutine. The public methods are not coroutines themselves: they move their arguments into the
 * lambda and return the coroutine's task. That coroutine builds the endpoint, sends it through its
 * own copy of the client and passes on the answer or the exception.
 */
#include "APIClientMeetingBackend.h"

namespace sorvel::meetings {
namespace {

// Builds the endpoint inside the task, so a refusal of the builder fails the task, not the call.
template <typename Build>
auto sendBuilt(api::APIClient client, Build build)
    -> QCoro::Task<typename std::invoke_result_t<Build&>::ResponseType> {
    // A throw from build() happens inside the coroutine body, so it is kept in the task and
    // surfaces when the task is awaited. Both client and build are by-value parameters, owned by
    // the coroutine frame; as references they would dangle once the calling method returned during
    // a suspension.
    auto sending = client.send(build());
    co_return co_await sending;
}

// One request is sent with this limit and no further page is asked for, so a caller gets no sign
// here that more meetings exist.
constexpr int meetingListLimit = 200;
const QString everyStatus = QStringLiteral("all");
constexpr int graphListLimit = 200;

} // namespace

// The task's result type comes from the endpoint's ResponseType, so an endpoint with another
// response type does not compile here.
QCoro::Task<MeetingDraftResponse> APIClientMeetingBackend::createDraft(MeetingDraftRequest request) const {
    return sendBuilt(m_apiClient,
                     [request = std::move(request)] { return MeetingEndpoints::createDraft(request); });
}

QCoro::Task<MeetingImportResponse>
APIClientMeetingBackend::importMeeting(MeetingImportRequest request) const {
    return sendBuilt(m_apiClient,
                     [request = std::move(request)] { return MeetingEndpoints::importMeeting(request); });
}

QCoro::Task<MeetingDraftResponse>
APIClientMeetingBackend::reportTranscriptionError(MeetingImportID importID,
                                                  MeetingTranscriptionErrorRequest request) const {
    // Captures by value: the parameters of this method are gone when it returns, while the task
    // may still be running.
    return sendBuilt(m_apiClient, [importID = std::move(importID), request = std::move(request)] {
        return MeetingEndpoints::reportTranscriptionError(importID, request);
    });
}

QCoro::Task<MeetingListResponse> APIClientMeetingBackend::listMeetings() const {
    return sendBuilt(m_apiClient, [] { return MeetingEndpoints::list(meetingListLimit, everyStatus); });
}

QCoro::Task<MeetingDetail> APIClientMeetingBackend::meetingDetail(MeetingID id) const {
    return sendBuilt(m_apiClient, [id = std::move(id)] { return MeetingEndpoints::detail(id); });
}

QCoro::Task<MeetingDetail> APIClientMeetingBackend::updateMeeting(MeetingID id,
                                                                  MeetingUpdateRequest request) const {
    return sendBuilt(m_apiClient, [id = std::move(id), request = std::move(request)] {
        return MeetingEndpoints::update(id, request);
    });
}

QCoro::Task<MeetingDetail> APIClientMeetingBackend::prepareMeetingSummary(MeetingImportID importID) const {
    // Addressed by the import's ID, like saving and finalizing; detail, update and delete take the
    // meeting's ID.
    return sendBuilt(m_apiClient,
                     [importID = std::move(importID)] { return MeetingEndpoints::prepareSummary(importID); });
}

QCoro::Task<MeetingDetail>
APIClientMeetingBackend::saveMeetingToMemory(MeetingImportID importID,
                                             MeetingSaveToMemoryRequest request) const {
    return sendBuilt(m_apiClient, [importID = std::move(importID), request = std::move(request)] {
        return MeetingEndpoints::saveToMemory(importID, request);
    });
}

QCoro::Task<MeetingDetail> APIClientMeetingBackend::finalizeMeeting(MeetingImportID importID,
                                                                    MeetingFinalizeRequest request) const {
    return sendBuilt(m_apiClient, [importID = std::move(importID), request = std::move(request)] {
        return MeetingEndpoints::finalize(importID, request);
    });
}

QCoro::Task<api::EmptyResponse> APIClientMeetingBackend::deleteMeeting(MeetingID id) const {
    return sendBuilt(m_apiClient, [id = std::move(id)] { return MeetingEndpoints::deleteMeeting(id); });
}

QCoro::Task<MeetingGraphListResponse> APIClientMeetingBackend::listGraphs() const {
    // The bare true asks for archived graphs as well.
    return sendBuilt(m_apiClient, [] { return MeetingEndpoints::listGraphs(true, graphListLimit); });
}

} // namespace sorvel::meetings
