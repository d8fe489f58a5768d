#include "SorvelProto/Dictation/DictationEngine.h"

#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"

#include <chrono>

namespace sorvel::proto {

DictationEngine& DictationEngine::shared() {
    // Lives as long as the application.
    static DictationEngine* engine = new DictationEngine;
    return *engine;
}

DictationEngine::DictationEngine()
    : m_transcriber(std::make_unique<whisper::WhisperLocalTranscriber>(
          whisper::WhisperRuntimeConfiguration::approvedBatch(false),
          whisper::WhisperModelDownloader::live(
              mirror::ModelMirrorDownloader::live(std::chrono::seconds(12))))) {}

} // namespace sorvel::proto
