// A recording's session.json. Its readers take any std::exception as an unreadable file; what
// decodes must survive our own rewrite (after one rewrite the stored form is fixed).

#include "FuzzSupport.h"
#include "SorvelRecorder/RecordingFileRegistry.h"

using sorvel::recorder::RecordingFileRegistry;
using sorvel::recorder::RecordingSessionMetadata;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RecordingSessionMetadata metadata;
    try {
        metadata = RecordingFileRegistry::decode(sorvel::fuzz::bytes(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    (void)metadata.state.isRecoverableUnfinishedState();
    const QByteArray written = RecordingFileRegistry::encode(metadata);
    try {
        const RecordingSessionMetadata reread = RecordingFileRegistry::decode(written);
        sorvel::fuzz::require(RecordingFileRegistry::encode(reread) == written,
                              "session.json survives a rewrite");
    } catch (const std::exception&) {
        sorvel::fuzz::require(false, "a written session.json decodes");
    }
    return 0;
}
