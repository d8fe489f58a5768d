/*
 * Turns a caught exception into one meeting recording error and renders that error for separate
 * readers: the user, the backend and the trace log. Control enters through map, which picks a case
 * and stores either the wrapped error or a plain text. The rendering methods then switch on m_case
 * and read m_payload through typed accessors, so the two must agree: the wrapped-error branches
 * dereference the accessor result without a null check.
 */
#include "MeetingRecordingError.h"

#include "SorvelAPI/APIErrorPresentation.h"

namespace sorvel::meetings {
namespace {

const QString genericFailure = QStringLiteral("Не удалось записать встречу. Попробуй ещё раз.");
const QString fileMissing =
    QStringLiteral("Не нашли аудиофайл этой записи. Возможно, его переместили или удалили.");

} // namespace

// Rethrowing is how the stored exception's concrete type is recovered, so the handlers act as an
// ordered type switch. The whisper, recorder and API errors are also SorvelErrors, so their
// handlers must stay above the SorvelError one, or they would be flattened to text and lose their
// own case.
MeetingRecordingError MeetingRecordingError::map(std::exception_ptr error) {
    // A null pointer cannot be rethrown. It becomes an unexpected error with empty text, which
    // errorDescription shows as the generic failure.
    if (!error) return unexpected({});
    try {
        std::rethrow_exception(error);
    } catch (const MeetingRecordingError& recording) {
        // An error that is already mapped passes through unchanged, so mapping twice does not wrap
        // it again.
        return recording;
    } catch (const whisper::WhisperError& speech) {
        return transcriptionRuntime(speech);
    } catch (const recorder::RecorderError& recorderError) {
        return recorder(recorderError);
    } catch (const api::APIError& apiError) {
        return api(apiError);
    } catch (const SorvelError& other) {
        // The type's name stays in the text, so technical failures are told apart from readable ones.
        return unexpected(other.typeName() + QStringLiteral(": ") + other.traceText());
    } catch (...) {
        return unexpected(describe(std::current_exception()));
    }
}

// Gives an empty string when the payload holds a wrapped error instead of text.
QString MeetingRecordingError::text() const {
    const auto* text = std::get_if<QString>(&m_payload);
    return text ? *text : QString();
}

QString MeetingRecordingError::errorDescription() const {
    switch (m_case) {
    case Case::transcriptionRuntime:
        return transcriptionRuntimeError()->errorDescription();
    case Case::recorder:
        return recorderError()->userText();
    case Case::api:
        return apiError()->errorDescription();
    case Case::recordingFileMissing:
        return fileMissing;
    case Case::sourceLimitReached:
        // This text reaches the user as stored, without the technical check applied to unexpected
        // errors.
        return text();
    case Case::unexpected:
        // Only the check sees the lowercased copy; a readable message is returned with its
        // original casing.
        if (text().isEmpty() || api::APIErrorPresentation::isTechnicalMessage(text().toLower()))
            return genericFailure;
        return text();
    }
    return genericFailure;
}

QString MeetingRecordingError::backendTranscriptionErrorCode() const {
    switch (m_case) {
    case Case::transcriptionRuntime:
        return QStringLiteral("whisper_failed");
    case Case::recorder:
        return QStringLiteral("recorder_failed");
    case Case::api:
        return QStringLiteral("backend_failed");
    case Case::recordingFileMissing:
        return QStringLiteral("recording_file_missing");
    case Case::sourceLimitReached:
        return QStringLiteral("free_sources_limit_reached");
    case Case::unexpected:
        break;
    }
    return QStringLiteral("desktop_transcription_failed");
}

// The wording is fixed per case, so no stored text or wrapped error detail goes into it.
QString MeetingRecordingError::backendTranscriptionErrorMessage() const {
    using Whisper = whisper::WhisperError::Case;
    switch (m_case) {
    case Case::transcriptionRuntime:
        // Each branch of this inner switch returns, including the default, so control cannot fall
        // through into the recorder case.
        switch (transcriptionRuntimeError()->kind()) {
        case Whisper::transcriptionFailed:
        case Whisper::chunkLost:
            return QStringLiteral("Local Whisper transcription failed.");
        case Whisper::unsupportedAudio:
            return QStringLiteral("Local audio file is unsupported.");
        case Whisper::cancelled:
            return QStringLiteral("Local transcription was cancelled.");
        default:
            return QStringLiteral("Local Whisper runtime is unavailable.");
        }
    case Case::recorder:
        return QStringLiteral("Recorder failed before local transcription could complete.");
    case Case::api:
        return QStringLiteral("Backend request failed while processing local transcription.");
    case Case::recordingFileMissing:
        return QStringLiteral("Mixed local audio file is unavailable.");
    case Case::sourceLimitReached:
        return QStringLiteral("Meeting recording is blocked because the Free sources limit is reached.");
    case Case::unexpected:
        break;
    }
    return QStringLiteral("Desktop local transcription failed.");
}

QString MeetingRecordingError::traceText() const {
    switch (m_case) {
    case Case::transcriptionRuntime:
        // Prefixes nest: a wrapped trace of "x" becomes
        // "MeetingRecordingError.transcriptionRuntime: x".
        return QStringLiteral("MeetingRecordingError.transcriptionRuntime: ") +
               transcriptionRuntimeError()->traceText();
    case Case::recorder:
        return QStringLiteral("MeetingRecordingError.recorder: ") + recorderError()->traceText();
    case Case::api:
        return QStringLiteral("MeetingRecordingError.api: ") + apiError()->traceText();
    case Case::recordingFileMissing:
        return QStringLiteral("MeetingRecordingError.recordingFileMissing: ") + text();
    case Case::sourceLimitReached:
        return QStringLiteral("MeetingRecordingError.sourceLimitReached: ") + text();
    case Case::unexpected:
        return QStringLiteral("MeetingRecordingError.unexpected: ") + text();
    }
    return {};
}

// Returns a fresh copy of the wrapped error, so the result stays valid after this object is gone.
// Cases that carry only text give null.
std::shared_ptr<const SorvelError> MeetingRecordingError::underlying() const {
    if (const auto* error = transcriptionRuntimeError())
        return std::make_shared<whisper::WhisperError>(*error);
    if (const auto* error = recorderError()) return std::make_shared<recorder::RecorderError>(*error);
    if (const auto* error = apiError()) return std::make_shared<api::APIError>(*error);
    return nullptr;
}

} // namespace sorvel::meetings
