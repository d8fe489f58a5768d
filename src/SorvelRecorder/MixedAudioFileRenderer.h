#pragma once

#include "RecordingAudioSources.h"
#include "RecordingSessionPaths.h"

namespace sorvel::recorder {

class CaptureJournal;

// Lays the microphone and system tracks over each other from time zero and writes the mix,
// mixed-whisper.m4a, the file transcription reads. A source without audio (missing, unreadable
// or empty) is left out with a journal line, so the other still reaches transcription.
class MixedAudioFileRenderer {
public:
    explicit MixedAudioFileRenderer(CaptureJournal* journal = nullptr)
        : m_journal(journal) {}

    // Blocking; throws a RecorderError.
    void renderMixedAudio(const RecordingSessionPaths& paths, const RecordingAudioSources& sources) const;

private:
    void mix(const QStringList& files, const QString& output) const;

    CaptureJournal* m_journal;
};

} // namespace sorvel::recorder
