// The memory family's answers: a remembered source's job, the queue, a source's pages, the list
// and the shares. Each may only fail with DecodingError and reads the same twice.

#include "JsonReadBack.h"
#include "SorvelProto/Memory/MemoryRecords.h"
#include "SorvelStorage/JsonCodec.h"

using namespace sorvel;
using namespace sorvel::proto;

namespace {

template <typename Record>
void read(const nlohmann::json& document) {
    fuzz::readsOnly<Record>(document, "a memory record reads the same twice");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = json::tryParse(fuzz::bytes(data, size));
    if (!document) return 0;
    read<MemoryRememberResponse>(*document);
    read<MemoryJob>(*document);
    read<MemoryQueueDTO>(*document);
    read<MemorySource>(*document);
    read<MemoryListItem>(*document);
    read<MemoryShare>(*document);
    read<MemoryItemsDTO>(*document);
    read<MemorySharesDTO>(*document);
    return 0;
}
