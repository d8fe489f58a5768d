#pragma once

#include "Platform/Process/PipeWriter.h"
#include "SorvelWhisper/BatchSessionCommand.h"

namespace sorvel::proto {

// The one writer of a worker's standard input: each command goes out as one whole line, under
// one lock, from any thread, and never waits for the worker to read it (a worker that stops
// reading is the supervisor's deadlines' to end).
class HelperInput {
public:
    explicit HelperInput(platform::UniqueFd handle)
        : m_writer(std::move(handle)) {}

    // Returns at once, the line handed to the pipe or queued behind the lines before it. Throws
    // TranscriptionSupervisionError::interrupted when the input was closed or the worker has gone;
    // nothing is written then.
    void send(const whisper::BatchSessionCommand& command);
    // Once; the worker sees the end of its input after the lines queued before.
    void close() { m_writer.close(); }
    // The worker has ended: what it never read goes (main thread).
    void discard() { m_writer.discard(); }

private:
    platform::PipeWriter m_writer;
};

} // namespace sorvel::proto
