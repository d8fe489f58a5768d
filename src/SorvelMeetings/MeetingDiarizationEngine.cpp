/*
 * Adapts the speaker diarizer to the engine's function form, so callers depend on a callable only.
 */
#include "MeetingDiarizationEngine.h"

#include <memory>

namespace sorvel::meetings {

MeetingDiarizationEngine MeetingDiarizationEngine::live(const QString& folder,
                                                        const whisper::SpeakerDiarizerOptions& options) {
    std::shared_ptr<const whisper::SpeakerDiarizer> diarizer =
        whisper::SpeakerDiarizer::create(folder, options);
    // The captured shared pointer keeps the diarizer alive while any copy of the function exists.
    return {[diarizer](const std::vector<float>& samples, const Progress& progress) {
        return diarizer->process(samples, progress);
    }};
}

} // namespace sorvel::meetings
