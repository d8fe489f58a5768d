// One line the transcription worker sends the application. A line that decodes must encode to a
// line that decodes again, and that second encoding must be the first (numbers that are not
// numbers compare unequal, so the lines are compared, not the events).

#include "FuzzSupport.h"
#include "SorvelStorage/DecodingError.h"
#include "SorvelWhisper/BatchSessionEvent.h"

using sorvel::whisper::BatchSessionEvent;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BatchSessionEvent event;
    try {
        event = BatchSessionEvent::decode(sorvel::fuzz::bytes(data, size));
    } catch (const sorvel::DecodingError&) {
        return 0;
    }
    const QByteArray line = event.encoded();
    sorvel::fuzz::require(!line.contains('\n'), "an encoded event is one line");
    try {
        sorvel::fuzz::require(BatchSessionEvent::decode(line).encoded() == line,
                              "an event survives its encoding");
    } catch (const sorvel::DecodingError&) {
        sorvel::fuzz::require(false, "an encoded event decodes");
    }
    return 0;
}
