#pragma once

#include "BatchTranscriptionFailureCode.h"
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
        friend bool operator==(const Failure&, const Failure&) = default;
    };

    std::variant<Prepared, Transcription, Failure> value;

    static BatchTranscriptionTerminal failure(BatchTranscriptionFailureCode code) { return {Failure{code}}; }

    friend bool operator==(const BatchTranscriptionTerminal&, const BatchTranscriptionTerminal&) = default;
};

} // namespace sorvel::whisper
