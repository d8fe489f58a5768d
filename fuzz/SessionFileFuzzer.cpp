// A recording's session.json. Its readers take any std::exception as an unreadable file; what
// decodes must survive our own rewrite (after one rewrite the stored form is fixed).

#include "FuzzSupport.h"
#include "SorvelRecorder/RecordingFileRegistry.h"

using namespace sorvel;
using recorder::RecordingFileRegistry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto metadata = fuzz::readOrNothing<std::exception>(
        [&] { return RecordingFileRegistry::decode(fuzz::bytes(data, size)); });
    if (!metadata) return 0;
    (void)metadata->state.isRecoverableUnfinishedState();
    const QByteArray written = RecordingFileRegistry::encode(*metadata);
    const auto reread = fuzz::mustRead<std::exception>([&] { return RecordingFileRegistry::decode(written); },
                                                       "a written session.json decodes");
    fuzz::require(RecordingFileRegistry::encode(reread) == written, "session.json survives a rewrite");
    return 0;
}
