// One line the transcription worker sends the application. A line that decodes must encode to a
// line that decodes again, and that second encoding must be the first (numbers that are not
// numbers compare unequal, so the lines are compared, not the events).

#include "FuzzSupport.h"
#include "SorvelStorage/DecodingError.h"
#include "SorvelWhisper/BatchSessionEvent.h"

using namespace sorvel;
using whisper::BatchSessionEvent;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto event = fuzz::readOrNothing<DecodingError>(
        [&] { return BatchSessionEvent::decode(fuzz::bytes(data, size)); });
    if (!event) return 0;
    const QByteArray line = event->encoded();
    fuzz::require(!line.contains('\n'), "an encoded event is one line");
    const auto reread = fuzz::mustRead<DecodingError>([&] { return BatchSessionEvent::decode(line); },
                                                      "an encoded event decodes");
    fuzz::require(reread.encoded() == line, "an event survives its encoding");
    return 0;
}
