#pragma once

namespace sorvel::whisper {
class WhisperLocalTranscriber;
}

namespace sorvel::proto {

// The application's one local Whisper transcriber, which dictation and batch transcription share:
// made on first use, on the main thread, and kept for the life of the process.
whisper::WhisperLocalTranscriber& localTranscriber();

} // namespace sorvel::proto
