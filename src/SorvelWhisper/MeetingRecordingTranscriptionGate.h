#pragma once

#include "LocalTranscriber.h"

namespace sorvel::whisper {

// Lets a meeting recording start only with an approved model that is ready, so no recording is
// made that cannot be transcribed.
class MeetingRecordingTranscriptionGate {
public:
    explicit MeetingRecordingTranscriptionGate(LocalTranscriber& transcriber)
        : m_transcriber(&transcriber) {}

    // The readiness when recording may start; otherwise throws the WhisperError that stands in the way.
    QCoro::Task<WhisperRuntimeReadiness> requireReadyToStartMeetingRecording() const;

private:
    LocalTranscriber* m_transcriber;
};

} // namespace sorvel::whisper
