// The meeting records that come from speaker separation and the meetings server: diarization
// results and segments, transcripts and their segments, speakers and summary action items. Each
// may only fail with DecodingError, and what decodes must read back from its own encoding.

#include "JsonReadBack.h"
#include "SorvelMeetings/MeetingDiarizationResult.h"
#include "SorvelMeetings/MeetingImportSummaryActionItem.h"
#include "SorvelMeetings/MeetingSpeakerImportDTO.h"
#include "SorvelMeetings/MeetingTranscriptImportDTO.h"
#include "SorvelStorage/JsonCodec.h"

using namespace sorvel;
using namespace sorvel::meetings;

namespace {

template <typename Record>
void readBack(const nlohmann::json& document) {
    fuzz::readsBack<Record>(document, "a written meeting record decodes",
                            "a meeting record survives its encoding");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = json::tryParse(fuzz::bytes(data, size));
    if (!document) return 0;
    readBack<MeetingDiarizationResult>(*document);
    readBack<MeetingDiarizationSegment>(*document);
    readBack<MeetingTranscriptImportDTO>(*document);
    readBack<MeetingTranscriptSegmentImportDTO>(*document);
    readBack<MeetingSpeakerImportDTO>(*document);
    readBack<MeetingImportSummaryActionItem>(*document);
    return 0;
}
