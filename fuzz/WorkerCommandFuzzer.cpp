// One line the application sends the transcription worker. A line that decodes must encode to a
// line that decodes to the same command.

#include "FuzzSupport.h"
#include "SorvelStorage/DecodingError.h"
#include "SorvelWhisper/BatchSessionCommand.h"

using sorvel::whisper::BatchSessionCommand;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BatchSessionCommand command;
    try {
        command = BatchSessionCommand::decode(sorvel::fuzz::bytes(data, size));
    } catch (const sorvel::DecodingError&) {
        return 0;
    }
    (void)command.isValid();
    const QByteArray line = command.encoded();
    sorvel::fuzz::require(!line.contains('\n'), "an encoded command is one line");
    try {
        sorvel::fuzz::require(BatchSessionCommand::decode(line) == command,
                              "a command survives its encoding");
    } catch (const sorvel::DecodingError&) {
        sorvel::fuzz::require(false, "an encoded command decodes");
    }
    return 0;
}
