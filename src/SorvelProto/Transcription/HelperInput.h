#pragma once

#include "Platform/Process/PipeWriter.h"
#include "SorvelWhisper/BatchSessionCommand.h"

namespace sorvel::proto {

// The one writer of a worker's standard input: each command goes out as one whole line, under
// one lock, from any thread.
class HelperInput {
public:
    explicit HelperInput(platform::UniqueFd handle)
        : m_writer(std::move(handle)) {}

    // Returns once every byte is written. Throws TranscriptionSupervisionError::interrupted when
    // the input was closed or the worker has gone; nothing is written then.
    void send(const whisper::BatchSessionCommand& command);
    // Once; the worker sees the end of its input.
    void close() { m_writer.close(); }

private:
    platform::PipeWriter m_writer;
};

} // namespace sorvel::proto
