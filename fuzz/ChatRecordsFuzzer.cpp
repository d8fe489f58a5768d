// The chats family's answers: chats and their pages, messages with their sources, pending facts,
// task candidates, a sent message's answer, the forget counts and the speech settings. Each may
// only fail with DecodingError and reads the same twice.

#include "JsonReadBack.h"
#include "SorvelAPI/ChatRecords.h"

using namespace sorvel;
using namespace sorvel::api;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    fuzz::readEachOnly<ChatSummaryResponse,
                       ChatResponse,
                       ChatPageResponse,
                       ChatMessageSourceResponse,
                       ChatMessageResponse,
                       ChatMessagePageResponse,
                       ChatPendingFactResponse,
                       ChatPendingFactPageResponse,
                       ChatTaskCandidateResponse,
                       ChatSendMessageResponse,
                       ChatForgetMessageResponse,
                       ChatSpeechConfigResponse>(bytes, "a chat record reads the same twice");
    return 0;
}
