#pragma once

#include "TranscriptionResult.h"
#include "WhisperRuntimePreparation.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <stop_token>

namespace sorvel::whisper {

// The speech runtime as the worker's session loop drives it.
class BatchSessionRuntime {
public:
    virtual ~BatchSessionRuntime() = default;

    // Starts the preparation; the stream ends with it (or with its error). Dropping the stream
    // cancels the preparation.
    virtual WhisperRuntimePreparationStream preparationEvents() = 0;
    virtual QCoro::Task<bool> isReady() = 0;
    // In the language (a Whisper code; none: detected); progress may be called from any thread.
    virtual QCoro::Task<TranscriptionResult> transcribe(QString audioFilePath,
                                                        std::optional<QString> language,
                                                        std::function<void(double)> progress,
                                                        std::stop_token stop) = 0;
};

} // namespace sorvel::whisper
