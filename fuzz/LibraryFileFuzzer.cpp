// The library file, proto-library.json, as a launch finds it: read record by record, the rest
// salvaged. What it reads must save, and what it saves must read back unchanged and undamaged.

#include "FuzzSupport.h"
#include "Library/LibraryStore.h"

using namespace sorvel;
using namespace sorvel::proto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const LibraryStore::Decoded decoded = LibraryStore::decode(fuzz::bytes(data, size));
    const auto* loaded = std::get_if<LibraryStore::Loaded>(&decoded.read);
    if (!loaded) return 0;
    const LibraryStore::Saved saved{loaded->items, loaded->graves};
    const LibraryStore::Decoded again = LibraryStore::decode(LibraryStore::encode(saved));
    const auto* reloaded = std::get_if<LibraryStore::Loaded>(&again.read);
    fuzz::require(reloaded && !again.damaged, "a written library reads without damage");
    fuzz::require(reloaded->items == saved.items && reloaded->graves == saved.graves,
                  "a library survives its rewrite");
    return 0;
}
