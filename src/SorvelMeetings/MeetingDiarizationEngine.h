#pragma once

#include "SorvelWhisper/SpeakerDiarizer.h"

#include <functional>
#include <vector>

namespace sorvel::meetings {

// The diarization engine as the local diarizer runtime drives it: one blocking inference over
// 16 kHz mono samples, reporting the completed fraction on the thread it runs on.
struct MeetingDiarizationEngine {
    using Progress = std::function<void(double fraction)>;
    using Process = std::function<std::vector<whisper::SpeakerDiarizerSegment>(const std::vector<float>&,
                                                                               const Progress&)>;
    // Builds an engine over an installed model folder (blocking); throws the engine's refusal.
    using Factory = std::function<MeetingDiarizationEngine(const QString& folder,
                                                           const whisper::SpeakerDiarizerOptions&)>;

    Process process;

    // sherpa-onnx's offline speaker diarization over the folder.
    static MeetingDiarizationEngine live(const QString& folder,
                                         const whisper::SpeakerDiarizerOptions& options);
};

} // namespace sorvel::meetings
