// The answers and bodies of the server's meetings family: details, list rows, graphs, import
// jobs, draft and import answers, metadata values and the request bodies. Each may only fail
// with DecodingError, and what decodes, having passed the reading rules, reads back equal from
// its own encoding.

#include "JsonReadBack.h"
#include "SorvelMeetings/MeetingDetail.h"
#include "SorvelMeetings/MeetingDraftRequest.h"
#include "SorvelMeetings/MeetingDraftResponse.h"
#include "SorvelMeetings/MeetingFinalizeRequest.h"
#include "SorvelMeetings/MeetingGraph.h"
#include "SorvelMeetings/MeetingImportRequest.h"
#include "SorvelMeetings/MeetingImportResponse.h"
#include "SorvelMeetings/MeetingListItem.h"
#include "SorvelMeetings/MeetingTranscriptionErrorRequest.h"
#include "SorvelMeetings/MeetingUpdateRequest.h"
#include "SorvelStorage/JsonCodec.h"

using namespace sorvel;
using namespace sorvel::meetings;

namespace {

template <typename Record>
void readBack(const nlohmann::json& document) {
    fuzz::readsBack<Record>(document, "a written meetings record decodes",
                            "a meetings record survives its encoding");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = json::tryParse(fuzz::bytes(data, size));
    if (!document) return 0;
    readBack<MeetingDetail>(*document);
    readBack<MeetingListResponse>(*document);
    readBack<MeetingListItem>(*document);
    readBack<MeetingGraphListResponse>(*document);
    readBack<MeetingImportJob>(*document);
    readBack<MeetingDraftResponse>(*document);
    readBack<MeetingImportResponse>(*document);
    readBack<MeetingMetadataValue>(*document);
    readBack<MeetingDraftRequest>(*document);
    readBack<MeetingImportRequest>(*document);
    readBack<MeetingUpdateRequest>(*document);
    readBack<MeetingFinalizeRequest>(*document);
    readBack<MeetingTranscriptionErrorRequest>(*document);
    return 0;
}
