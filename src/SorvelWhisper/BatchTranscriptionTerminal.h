/*
 * Holds the outcome of one request as exactly one of three alternatives, so a result and a failure
 * code can never be present together. Equality is defaulted at every level, so two outcomes
 * compare as wholes, payload included.
 */
#pragma once

#include "BatchTranscriptionFailureCode.h"
#include "ModelPreparationProblem.h"
#include "TranscriptionResult.h"

#include <variant>

namespace sorvel::whisper {

// How a worker request ended.
struct BatchTranscriptionTerminal {
    struct Prepared {
        friend bool operator==(const Prepared&, const Prepared&) = default;
    };
    struct Transcription {
        TranscriptionResult result;
        friend bool operator==(const Transcription&, const Transcription&) = default;
    };
    struct Failure {
        BatchTranscriptionFailureCode code;
        // Beside a model failure: what the user can mend; "problem" on the wire, absent otherwise.
        std::optional<ModelPreparationProblem> problem = std::nullopt;
        friend bool operator==(const Failure&, const Failure&) = default;
    };

    // The first alternative is what a default-constructed terminal holds, and that is Prepared, a
    // success. Moving another type to the front changes that silently.
    std::variant<Prepared, Transcription, Failure> value;

    static BatchTranscriptionTerminal failure(BatchTranscriptionFailureCode code,
                                              std::optional<ModelPreparationProblem> problem = std::nullopt) {
        return {Failure{code, problem}};
    }

    friend bool operator==(const BatchTranscriptionTerminal&, const BatchTranscriptionTerminal&) = default;
};

} // namespace sorvel::whisper
