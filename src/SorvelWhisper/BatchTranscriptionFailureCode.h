#pragma once

#include "ModelPreparationProblem.h"

#include <QString>
#include <exception>
#include <optional>

namespace sorvel::whisper {

// Why a worker request or session failed; travels as the bare case name.
enum class BatchTranscriptionFailureCode {
    invalidCommand,
    unsupportedAudio,
    runtimeUnavailable,
    modelUnavailable,
    cancelled,
    transcriptionFailed,
    chunkLost,
};

namespace BatchTranscriptionFailureCodes {

QString rawValue(BatchTranscriptionFailureCode code);
std::optional<BatchTranscriptionFailureCode> fromRawValue(const QString& raw);
// The code of an error raised while serving a request.
BatchTranscriptionFailureCode fromError(std::exception_ptr error);
// What the user can mend about that error, when it is a model that could not be prepared.
std::optional<ModelPreparationProblem> problemOf(std::exception_ptr error);

} // namespace BatchTranscriptionFailureCodes
} // namespace sorvel::whisper
