#pragma once

#include <optional>

namespace sorvel::proto {

// How far a preparation of the meeting model has come in the worker.
struct BatchTranscriptionPreparationPhase {
    enum class Case { provisioning, launched, runtimePreparing };

    Case kind = Case::launched;
    // For provisioning: the fraction downloaded, when the worker knows it.
    std::optional<double> progress;

    static BatchTranscriptionPreparationPhase provisioning(std::optional<double> progress) {
        return {Case::provisioning, progress};
    }
    static BatchTranscriptionPreparationPhase launched() { return {Case::launched, {}}; }
    static BatchTranscriptionPreparationPhase runtimePreparing() { return {Case::runtimePreparing, {}}; }

    friend bool operator==(const BatchTranscriptionPreparationPhase& a,
                           const BatchTranscriptionPreparationPhase& b) {
        return a.kind == b.kind && (a.kind != Case::provisioning || a.progress == b.progress);
    }
};

} // namespace sorvel::proto
