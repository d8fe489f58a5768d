// A model mirror's manifest.json, decoded and then checked for every platform it names, as a
// download does.

#include "FuzzSupport.h"
#include "SorvelModelMirror/ModelManifest.h"
#include "SorvelModelMirror/ModelMirrorError.h"
#include "SorvelStorage/DecodingError.h"

using namespace sorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = fuzz::readOrNothing<DecodingError>(
        [&] { return mirror::ModelManifest::decode(fuzz::bytes(data, size)); });
    if (!decoded) return 0;
    const mirror::ModelManifest& manifest = *decoded;
    for (const auto& [platform, entry] : manifest.platforms) {
        try {
            for (const auto& file : manifest.files(platform, manifest.model)) {
                fuzz::require(file.url.isValid() && !file.url.isRelative(), "a resolved address is absolute");
                fuzz::require(file.size() > 0 && !file.sha256().isEmpty(),
                              "a listed file has a size and a sum");
            }
        } catch (const mirror::ModelMirrorError&) {
        }
    }
    return 0;
}
