#pragma once

#include "WhisperRuntimeReadiness.h"

#include <QCoro/QCoroTask>
#include <stop_token>

namespace sorvel::whisper {

// A local transcriber as its users see it.
class LocalTranscriber {
public:
    virtual ~LocalTranscriber() = default;

    [[nodiscard]] virtual const WhisperRuntimeConfiguration& configuration() const = 0;
    // Never fails.
    virtual QCoro::Task<WhisperRuntimeReadiness> readiness() = 0;
    // Checks that the model is approved, then loads it.
    virtual QCoro::Task<> prepare(std::stop_token stop) = 0;
    // Makes sure the model is on disk (downloading it when needed) and loaded.
    virtual QCoro::Task<> load(std::stop_token stop) = 0;
};

} // namespace sorvel::whisper
