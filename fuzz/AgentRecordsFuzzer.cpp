// The assistant's server records: the model's reply to one step of a turn, a final text or tool
// calls. It may only fail with DecodingError, and reads the same twice.

#include "JsonReadBack.h"
#include "SorvelProto/Agent/AgentTurnReply.h"

using namespace sorvel;
using namespace sorvel::proto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    fuzz::readEachOnly<AgentTurnReply>(bytes, "a turn's reply reads the same twice");
    return 0;
}
