// The memory family's answers: a remembered source's job, the queue, a source's pages, the list
// and the shares. Each may only fail with DecodingError and reads the same twice.

#include "JsonReadBack.h"
#include "SorvelProto/Memory/MemoryRecords.h"

using namespace sorvel;
using namespace sorvel::proto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    fuzz::readEachOnly<MemoryRememberResponse,
                       MemoryJob,
                       MemoryQueueDTO,
                       MemorySource,
                       MemoryListItem,
                       MemoryShare,
                       MemoryItemsDTO,
                       MemorySharesDTO>(bytes, "a memory record reads the same twice");
    return 0;
}
