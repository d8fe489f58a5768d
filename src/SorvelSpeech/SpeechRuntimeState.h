#pragma once

#include "SpeechError.h"
#include "SpeechRuntimeConfiguration.h"

#include <optional>
#include <variant>

namespace sorvel::speech {

// The voice model's state as the application shows it.
struct SpeechRuntimeState {
    struct ModelMissing {
        QString expectedPath;
        friend bool operator==(const ModelMissing&, const ModelMissing&) = default;
    };
    struct Downloading {
        std::optional<double> progress;
        friend bool operator==(const Downloading&, const Downloading&) = default;
    };
    struct Loading {
        std::optional<double> progress;
        friend bool operator==(const Loading&, const Loading&) = default;
    };
    struct Failed {
        SpeechError error;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Downloaded {
        friend bool operator==(const Downloaded&, const Downloaded&) = default;
    };
    struct Ready {
        friend bool operator==(const Ready&, const Ready&) = default;
    };

    using Value = std::variant<ModelMissing, Downloading, Loading, Failed, Downloaded, Ready>;
    Value value = Downloaded{};

    [[nodiscard]] bool isReady() const { return std::holds_alternative<Ready>(value); }
    // The progress while downloading or loading (none inside when not known); nothing otherwise.
    [[nodiscard]] std::optional<std::optional<double>> preparation() const;
    // "modelMissing", "downloading", "loading", "failed", "downloaded", "ready".
    [[nodiscard]] QString caseName() const;

    friend bool operator==(const SpeechRuntimeState&, const SpeechRuntimeState&) = default;
};

// How the synthesizer stands: its configuration and the derived state.
struct SpeechRuntimeReadiness {
    SpeechRuntimeConfiguration configuration;
    SpeechRuntimeState state;

    [[nodiscard]] bool isReady() const { return state.isReady(); }
    friend bool operator==(const SpeechRuntimeReadiness&, const SpeechRuntimeReadiness&) = default;
};

// The outcome of one read-aloud: seconds handed to the output after trimming and pitch shifting,
// seconds the engine generated, and whether it was stopped (both 0 then).
struct SpeechPlaybackResult {
    double spoken = 0;
    double generated = 0;
    bool wasCancelled = false;

    friend bool operator==(const SpeechPlaybackResult&, const SpeechPlaybackResult&) = default;
};

} // namespace sorvel::speech
