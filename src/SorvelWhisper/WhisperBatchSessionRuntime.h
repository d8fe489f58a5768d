#pragma once

#include "BatchSessionRuntime.h"
#include "WhisperLocalTranscriber.h"

namespace sorvel::whisper {

// The local Whisper runtime behind the worker's session loop; adds no rules of its own.
class WhisperBatchSessionRuntime final : public BatchSessionRuntime {
public:
    // The transcriber must outlive the runtime.
    explicit WhisperBatchSessionRuntime(WhisperLocalTranscriber& transcriber)
        : m_transcriber(transcriber) {}

    WhisperRuntimePreparationStream preparationEvents() override;
    QCoro::Task<bool> isReady() override;
    QCoro::Task<TranscriptionResult> transcribe(QString audioFilePath, std::optional<QString> language,
                                                std::function<void(double)> progress,
                                                std::stop_token stop) override;

private:
    WhisperLocalTranscriber& m_transcriber;
};

} // namespace sorvel::whisper
