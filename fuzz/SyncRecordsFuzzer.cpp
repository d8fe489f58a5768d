// The server's change feed: a backfill page and one change of the stream. Each may only fail
// with DecodingError, and what decodes reads back equal from its own encoding.

#include "JsonReadBack.h"
#include "SorvelAPI/SyncPage.h"
#include "SorvelStorage/JsonCodec.h"

using namespace sorvel;
using namespace sorvel::api;

namespace {

template <typename Record>
void readBack(const nlohmann::json& document) {
    fuzz::readsBack<Record>(document, "a written sync record decodes", "a sync record survives its encoding");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = json::tryParse(fuzz::bytes(data, size));
    if (!document) return 0;
    readBack<SyncPage>(*document);
    readBack<SyncChange>(*document);
    return 0;
}
