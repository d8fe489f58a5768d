#pragma once

#include "MeetingDetail.h"
#include "MeetingDraftRequest.h"
#include "MeetingDraftResponse.h"
#include "MeetingFinalizeRequest.h"
#include "MeetingGraph.h"
#include "MeetingImportRequest.h"
#include "MeetingImportResponse.h"
#include "MeetingListItem.h"
#include "MeetingPrepareSummaryRequest.h"
#include "MeetingSaveToMemoryRequest.h"
#include "MeetingTranscriptionErrorRequest.h"
#include "MeetingUpdateRequest.h"
#include "SorvelAPI/APIEndpoint.h"

namespace sorvel::meetings::MeetingEndpoints {

// The requests of the server's meetings family. Every one asks for a bearer token with one
// refresh after a 401; those with a body are JSON and fail with the encoder's error. An id goes
// into the path as one segment: an empty, "." or ".." id, or one with a control character, fails
// with APIError::transport before anything is sent, and a "/" inside it is escaped.

// Seconds, for summary preparation, saving to memory and finalizing.
inline constexpr double followUpTimeout = 180;

api::APIEndpoint<MeetingDraftResponse> createDraft(const MeetingDraftRequest& request);
api::APIEndpoint<MeetingImportResponse> importMeeting(const MeetingImportRequest& request);
api::APIEndpoint<MeetingDraftResponse>
reportTranscriptionError(const MeetingImportID& importID, const MeetingTranscriptionErrorRequest& request);
// Both query items always, in this order: "limit", then "status" (an empty status as an empty value).
api::APIEndpoint<MeetingListResponse> list(int limit, const QString& status);
api::APIEndpoint<MeetingDetail> detail(const MeetingID& id);
api::APIEndpoint<MeetingDetail> update(const MeetingID& id, const MeetingUpdateRequest& request);
api::APIEndpoint<MeetingDetail> prepareSummary(const MeetingImportID& importID);
api::APIEndpoint<MeetingDetail> saveToMemory(const MeetingImportID& importID,
                                             const MeetingSaveToMemoryRequest& request);
api::APIEndpoint<MeetingDetail> finalize(const MeetingImportID& importID,
                                         const MeetingFinalizeRequest& request);
api::APIEndpoint<api::EmptyResponse> deleteMeeting(const MeetingID& id);
// "include_archived" ("true" or "false"), then "limit".
api::APIEndpoint<MeetingGraphListResponse> listGraphs(bool includeArchived, int limit);

} // namespace sorvel::meetings::MeetingEndpoints
