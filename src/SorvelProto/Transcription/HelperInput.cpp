#include "SorvelProto/Transcription/HelperInput.h"

#include "SorvelWhisper/TranscriptionSupervisionError.h"

namespace sorvel::proto {

void HelperInput::send(const whisper::BatchSessionCommand& command) {
    if (m_writer.isClosed()) throw whisper::TranscriptionSupervisionError::interrupted();
    QByteArray line = command.encoded();
    line.append('\n');
    if (m_writer.write(line) != 0) throw whisper::TranscriptionSupervisionError::interrupted();
}

} // namespace sorvel::proto
