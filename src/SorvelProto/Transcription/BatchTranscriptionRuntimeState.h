#pragma once

#include "SorvelProto/Transcription/BatchTranscriptionPreparationPhase.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntimeFailure.h"

#include <optional>

namespace sorvel::proto {

// The observable readiness of the meeting model.
struct BatchTranscriptionRuntimeState {
    enum class Case { preparing, failed, idle, ready };

    Case kind = Case::idle;
    // For preparing.
    BatchTranscriptionPreparationPhase phase;
    // For failed.
    std::optional<BatchTranscriptionRuntimeFailure> failure;

    static BatchTranscriptionRuntimeState preparing(BatchTranscriptionPreparationPhase phase) {
        return {Case::preparing, phase, std::nullopt};
    }
    static BatchTranscriptionRuntimeState failed(BatchTranscriptionRuntimeFailure failure) {
        return {Case::failed, {}, std::move(failure)};
    }
    static BatchTranscriptionRuntimeState idle() { return {Case::idle, {}, std::nullopt}; }
    static BatchTranscriptionRuntimeState ready() { return {Case::ready, {}, std::nullopt}; }

    friend bool operator==(const BatchTranscriptionRuntimeState& a, const BatchTranscriptionRuntimeState& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Case::preparing) return a.phase == b.phase;
        if (a.kind == Case::failed) return a.failure == b.failure;
        return true;
    }
};

} // namespace sorvel::proto
