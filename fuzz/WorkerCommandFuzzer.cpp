// One line the application sends the transcription worker. A line that decodes must encode to a
// line that decodes to the same command.

#include "FuzzSupport.h"
#include "SorvelStorage/DecodingError.h"
#include "SorvelWhisper/BatchSessionCommand.h"

using namespace sorvel;
using whisper::BatchSessionCommand;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto command = fuzz::readOrNothing<DecodingError>(
        [&] { return BatchSessionCommand::decode(fuzz::bytes(data, size)); });
    if (!command) return 0;
    (void)command->isValid();
    const QByteArray line = command->encoded();
    fuzz::require(!line.contains('\n'), "an encoded command is one line");
    const auto reread = fuzz::mustRead<DecodingError>([&] { return BatchSessionCommand::decode(line); },
                                                      "an encoded command decodes");
    fuzz::require(reread == *command, "a command survives its encoding");
    return 0;
}
