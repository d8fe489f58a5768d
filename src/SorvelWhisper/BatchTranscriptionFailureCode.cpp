/*
 * Maps failure codes to their names and back, and sorts exceptions into codes. fromError()
 * rethrows the stored exception to learn its type, and problemOf() does the same to find a cause
 * that goes with the code. Both need a non-null exception pointer.
 */
#include "BatchTranscriptionFailureCode.h"

#include "WhisperError.h"

#include <array>

namespace sorvel::whisper {
namespace {

// The position in this table is the enum value, for example 4 for "cancelled", and both
// conversions rely on it. The order must match the enum, and a new code needs an entry here, or
// at() in rawValue() throws.
constexpr std::array<const char*, 7> names = {"invalidCommand",   "unsupportedAudio", "runtimeUnavailable",
                                              "modelUnavailable", "cancelled",        "transcriptionFailed",
                                              "chunkLost"};

BatchTranscriptionFailureCode fromWhisperError(const WhisperError& error) {
    using Case = WhisperError::Case;
    using Code = BatchTranscriptionFailureCode;
    // Without a default label, compilers can warn about a kind that has no case; such a value ends
    // up as transcriptionFailed below.
    switch (error.kind()) {
    case Case::runtimeUnavailable:
    case Case::runtimeBusy:
        return Code::runtimeUnavailable;
    case Case::modelMissing:
    case Case::modelInvalid:
    case Case::modelUnsupportedOnDevice:
    case Case::modelDownloadFailed:
    case Case::modelVerificationFailed:
    case Case::modelManifestInvalid:
    case Case::modelMirrorPlatformUnavailable:
    case Case::modelArchiveVerificationFailed:
    case Case::modelLoadFailed:
        return Code::modelUnavailable;
    case Case::transcriptionFailed:
        return Code::transcriptionFailed;
    case Case::unsupportedAudio:
        return Code::unsupportedAudio;
    case Case::chunkLost:
        return Code::chunkLost;
    case Case::cancelled:
        return Code::cancelled;
    }
    return Code::transcriptionFailed;
}

} // namespace

QString BatchTranscriptionFailureCodes::rawValue(BatchTranscriptionFailureCode code) {
    return QString::fromLatin1(names.at(static_cast<size_t>(code)));
}

std::optional<BatchTranscriptionFailureCode>
BatchTranscriptionFailureCodes::fromRawValue(const QString& raw) {
    for (size_t index = 0; index < names.size(); ++index)
        if (raw == QLatin1String(names[index])) return static_cast<BatchTranscriptionFailureCode>(index);
    return std::nullopt;
}

BatchTranscriptionFailureCode BatchTranscriptionFailureCodes::fromError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return BatchTranscriptionFailureCode::cancelled;
    } catch (const WhisperError& whisper) {
        return fromWhisperError(whisper);
    } catch (...) {
        return BatchTranscriptionFailureCode::transcriptionFailed;
    }
}

std::optional<ModelPreparationProblem> BatchTranscriptionFailureCodes::problemOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const WhisperError& whisper) {
        // The cause is passed on only for errors that map to modelUnavailable; others, including
        // those that are not a WhisperError, give none.
        if (fromWhisperError(whisper) == BatchTranscriptionFailureCode::modelUnavailable) return whisper.problem();
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace sorvel::whisper
