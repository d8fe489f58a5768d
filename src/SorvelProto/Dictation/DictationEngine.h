#pragma once

#include <QString>
#include <exception>
#include <memory>

namespace sorvel::whisper {
class WhisperLocalTranscriber;
}

namespace sorvel::proto {

// The dictation engine. For now only what the meeting model needs of it: the application's one
// in-process recognizer, which dictation, live captions and the batch worker's lease share.
class DictationEngine {
public:
    // Made on first use, on the main thread.
    static DictationEngine& shared();

    [[nodiscard]] whisper::WhisperLocalTranscriber& transcriber() { return *m_transcriber; }

    // The application's short Russian wording of any recognition or dictation error.
    static QString shortMessage(std::exception_ptr error);

private:
    DictationEngine();

    std::unique_ptr<whisper::WhisperLocalTranscriber> m_transcriber;
};

} // namespace sorvel::proto
