// The server's change feed: a backfill page and one change of the stream. Each may only fail
// with DecodingError, and what decodes reads back equal from its own encoding.

#include "FuzzSupport.h"
#include "SorvelAPI/SyncPage.h"
#include "SorvelStorage/DecodingError.h"
#include "SorvelStorage/JsonCodec.h"

using namespace sorvel;
using namespace sorvel::api;

namespace {

template <typename Record>
void readBack(const nlohmann::json& document) {
    const auto record = fuzz::readOrNothing<DecodingError>([&] { return document.get<Record>(); });
    if (!record) return;
    const nlohmann::json written = *record;
    const auto reread =
        fuzz::mustRead<DecodingError>([&] { return written.get<Record>(); }, "a written sync record decodes");
    fuzz::require(reread == *record, "a sync record survives its encoding");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = json::tryParse(fuzz::bytes(data, size));
    if (!document) return 0;
    readBack<SyncPage>(*document);
    readBack<SyncChange>(*document);
    return 0;
}
