/*
 * Describes the requests of the meetings family as APIEndpoint values; nothing is sent here. Each
 * public function picks a method, a path, a response type and, where it has one, a body, then
 * hands them to withBody or withoutBody, which add the shared bearer requirement. Ids enter a path
 * through underMeetings, so their escaping happens in one place.
 */
#include "MeetingEndpoints.h"

#include "SorvelAPI/APIRequestBuilder.h"
#include "SorvelAPI/APITimeouts.h"

namespace sorvel::meetings::MeetingEndpoints {
namespace {

using api::APIAuthRequirement;
using api::HTTPMethod;

const QString meetingsPath = QStringLiteral("/api/meetings");

// Only the id is escaped. The suffix is appended as it stands, so it must be a fixed text with its
// own leading slash: id "42" with "/finalize" gives "/api/meetings/42/finalize", and no suffix
// gives the meeting itself.
QString underMeetings(const QString& id, const QString& suffix = {}) {
    return meetingsPath + QLatin1Char('/') + api::APIRequestBuilder::pathSegment(id) + suffix;
}

// Response comes first and is named by the caller, as it can't be deduced from the arguments.
// There is no timeout parameter: reads and deletion set none of their own.
template <typename Response>
api::APIEndpoint<Response> withoutBody(HTTPMethod method, QString path, QList<api::APIQueryItem> query = {}) {
    return api::APIEndpoint<Response>(method, std::move(path), std::move(query), {}, std::nullopt,
                                      APIAuthRequirement::bearer(true), std::nullopt);
}

// Response is named by the caller while Body is deduced from the argument. An absent timeout means
// that the request sets none of its own.
template <typename Response, typename Body>
api::APIEndpoint<Response> withBody(HTTPMethod method, QString path, const Body& body,
                                    std::optional<double> timeout) {
    return api::APIEndpoint<Response>::json(method, std::move(path), body, {}, {},
                                            APIAuthRequirement::bearer(true), timeout);
}

} // namespace

api::APIEndpoint<MeetingDraftResponse> createDraft(const MeetingDraftRequest& request) {
    return withBody<MeetingDraftResponse>(HTTPMethod::post, meetingsPath + QStringLiteral("/draft"), request,
                                          api::APITimeouts::draft);
}

api::APIEndpoint<MeetingImportResponse> importMeeting(const MeetingImportRequest& request) {
    return withBody<MeetingImportResponse>(HTTPMethod::post, meetingsPath + QStringLiteral("/import"),
                                           request, api::APITimeouts::meetingImport);
}

// Takes an import id, not a meeting id. Both kinds fill the same place in the path, and once
// rawValue is taken they are plain text, so the parameter types here are what keeps them from
// being mixed up.
api::APIEndpoint<MeetingDraftResponse>
reportTranscriptionError(const MeetingImportID& importID, const MeetingTranscriptionErrorRequest& request) {
    return withBody<MeetingDraftResponse>(
        HTTPMethod::post, underMeetings(importID.rawValue, QStringLiteral("/transcription-error")), request,
        api::APITimeouts::reportTranscriptionError);
}

// The limit goes out in decimal as given: 0 becomes "0" and is not treated as unset.
api::APIEndpoint<MeetingListResponse> list(int limit, const QString& status) {
    return withoutBody<MeetingListResponse>(
        HTTPMethod::get, meetingsPath,
        {{QStringLiteral("limit"), QString::number(limit)}, {QStringLiteral("status"), status}});
}

api::APIEndpoint<MeetingDetail> detail(const MeetingID& id) {
    return withoutBody<MeetingDetail>(HTTPMethod::get, underMeetings(id.rawValue));
}

// Shares its path with detail and deleteMeeting; only the HTTP method tells the three apart.
// Unlike the other requests with a body, it sets no timeout.
api::APIEndpoint<MeetingDetail> update(const MeetingID& id, const MeetingUpdateRequest& request) {
    return withBody<MeetingDetail>(HTTPMethod::patch, underMeetings(id.rawValue), request, std::nullopt);
}

// The caller has nothing to supply, yet a default-built request still goes out as the JSON body.
api::APIEndpoint<MeetingDetail> prepareSummary(const MeetingImportID& importID) {
    return withBody<MeetingDetail>(HTTPMethod::post,
                                   underMeetings(importID.rawValue, QStringLiteral("/prepare-summary")),
                                   MeetingPrepareSummaryRequest{}, followUpTimeout);
}

api::APIEndpoint<MeetingDetail> saveToMemory(const MeetingImportID& importID,
                                             const MeetingSaveToMemoryRequest& request) {
    return withBody<MeetingDetail>(HTTPMethod::post,
                                   underMeetings(importID.rawValue, QStringLiteral("/save-to-memory")),
                                   request, followUpTimeout);
}

api::APIEndpoint<MeetingDetail> finalize(const MeetingImportID& importID,
                                         const MeetingFinalizeRequest& request) {
    return withBody<MeetingDetail>(HTTPMethod::post,
                                   underMeetings(importID.rawValue, QStringLiteral("/finalize")), request,
                                   followUpTimeout);
}

api::APIEndpoint<api::EmptyResponse> deleteMeeting(const MeetingID& id) {
    return withoutBody<api::EmptyResponse>(HTTPMethod::delete_, underMeetings(id.rawValue));
}

// Graphs have a path of their own outside meetingsPath. The flag is sent as a word in both cases,
// so false is stated rather than left out.
api::APIEndpoint<MeetingGraphListResponse> listGraphs(bool includeArchived, int limit) {
    return withoutBody<MeetingGraphListResponse>(
        HTTPMethod::get, QStringLiteral("/api/graphs"),
        {{QStringLiteral("include_archived"),
          includeArchived ? QStringLiteral("true") : QStringLiteral("false")},
         {QStringLiteral("limit"), QString::number(limit)}});
}

} // namespace sorvel::meetings::MeetingEndpoints
