#pragma once

#include "SpeechVoice.h"
#include "TTSMirror.h"

#include <memory>

struct SherpaOnnxOfflineTts;

namespace sorvel::speech {

// A Piper VITS voice in sherpa-onnx 1.13.4. Loading checks the files first (PiperVoiceCheck),
// since the engine ends the process on what it cannot read; empty text never reaches it.
class PiperVoiceEngine final : public SpeechVoice {
public:
    // Throws SpeechEngineError.
    static std::unique_ptr<PiperVoiceEngine> load(const PiperVoiceConfig& config);
    ~PiperVoiceEngine() override;
    PiperVoiceEngine(const PiperVoiceEngine&) = delete;
    PiperVoiceEngine& operator=(const PiperVoiceEngine&) = delete;

    [[nodiscard]] int sampleRate() const override { return m_sampleRate; }
    double generate(const QString& text, int speaker, const Chunk& chunk) override;

private:
    PiperVoiceEngine(const SherpaOnnxOfflineTts* engine, PiperVoiceConfig config);

    const SherpaOnnxOfflineTts* m_engine;
    PiperVoiceConfig m_config;
    int m_sampleRate;
};

} // namespace sorvel::speech
