/*
 * Pairs a runtime state with the configuration it belongs to and passes readiness questions on to
 * the state.
 */
#pragma once

#include "WhisperRuntimeConfiguration.h"
#include "WhisperRuntimeState.h"

namespace sorvel::whisper {

struct WhisperRuntimeReadiness {
    WhisperRuntimeConfiguration configuration;
    WhisperRuntimeState state;

    [[nodiscard]] bool isReady() const { return state.isReady(); }
    [[nodiscard]] bool isPreparedForRecordingStart() const { return state.isPreparedForRecordingStart(); }
    [[nodiscard]] std::optional<WhisperError> blockingError() const { return state.blockingError(); }
    // Throws the blocking error when there is one.
    void requireReady() const {
        // Every state except Ready yields an error, so returning normally means the runtime is
        // ready.
        if (auto error = blockingError()) throw *error;
    }

    // Compares the configuration as well as the state; the preparation poll relies on this to drop
    // repeated readings.
    friend bool operator==(const WhisperRuntimeReadiness&, const WhisperRuntimeReadiness&) = default;
};

} // namespace sorvel::whisper
