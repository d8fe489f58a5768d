// The chats family's answers: chats and their pages, messages with their sources, pending facts,
// task candidates, a sent message's answer, the forget counts and the speech settings. Each may
// only fail with DecodingError and reads the same twice.

#include "JsonReadBack.h"
#include "SorvelAPI/ChatRecords.h"
#include "SorvelStorage/JsonCodec.h"

using namespace sorvel;
using namespace sorvel::api;

namespace {

template <typename Record>
void read(const nlohmann::json& document) {
    fuzz::readsOnly<Record>(document, "a chat record reads the same twice");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = json::tryParse(fuzz::bytes(data, size));
    if (!document) return 0;
    read<ChatSummaryResponse>(*document);
    read<ChatResponse>(*document);
    read<ChatPageResponse>(*document);
    read<ChatMessageSourceResponse>(*document);
    read<ChatMessageResponse>(*document);
    read<ChatMessagePageResponse>(*document);
    read<ChatPendingFactResponse>(*document);
    read<ChatPendingFactPageResponse>(*document);
    read<ChatTaskCandidateResponse>(*document);
    read<ChatSendMessageResponse>(*document);
    read<ChatForgetMessageResponse>(*document);
    read<ChatSpeechConfigResponse>(*document);
    return 0;
}
