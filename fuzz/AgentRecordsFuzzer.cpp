// The assistant's server records: the model's reply to one step of a turn, a final text or tool
// calls. It may only fail with DecodingError, and what it reads keeps every call's id, name and
// argument text and reads the same twice.

#include "JsonReadBack.h"
#include "SorvelProto/Agent/AgentTurnReply.h"
#include "SorvelStorage/JsonCodec.h"

using namespace sorvel;
using namespace sorvel::proto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = json::tryParse(fuzz::bytes(data, size));
    if (!document) return 0;
    fuzz::readsOnly<AgentTurnReply>(*document, "a turn's reply reads the same twice");
    return 0;
}
