/*
 * Describes one step of a request as a variant whose alternatives carry data only where there is
 * progress to tell. The order of the alternatives does not set the order of events; the session
 * loop decides that.
 */
#pragma once

#include <optional>
#include <variant>

namespace sorvel::whisper {

// How far a worker request has come.
struct BatchTranscriptionPhase {
    struct Launched {
        friend bool operator==(const Launched&, const Launched&) = default;
    };
    // Progress may be absent, as when the model is missing and no download has reported yet.
    struct Provisioning {
        std::optional<double> progress;
        friend bool operator==(const Provisioning&, const Provisioning&) = default;
    };
    struct RuntimePreparing {
        friend bool operator==(const RuntimePreparing&, const RuntimePreparing&) = default;
    };
    struct RuntimeReady {
        friend bool operator==(const RuntimeReady&, const RuntimeReady&) = default;
    };
    struct Decoding {
        double progress = 0;
        friend bool operator==(const Decoding&, const Decoding&) = default;
    };
    struct Finalizing {
        friend bool operator==(const Finalizing&, const Finalizing&) = default;
    };

    // A default-constructed phase holds the first alternative, Launched.
    std::variant<Launched, Provisioning, RuntimePreparing, RuntimeReady, Decoding, Finalizing> value;

    friend bool operator==(const BatchTranscriptionPhase&, const BatchTranscriptionPhase&) = default;
};

} // namespace sorvel::whisper
