#include "MeetingRecordingError.h"

#include "SorvelAPI/APIErrorPresentation.h"

namespace sorvel::meetings {
namespace {

const QString genericFailure = QStringLiteral("Не удалось записать встречу. Попробуй ещё раз.");
const QString fileMissing =
    QStringLiteral("Не нашли аудиофайл этой записи. Возможно, его переместили или удалили.");

} // namespace

MeetingRecordingError MeetingRecordingError::map(std::exception_ptr error) {
    if (!error) return unexpected({});
    try {
        std::rethrow_exception(error);
    } catch (const MeetingRecordingError& recording) {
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
        return text();
    case Case::unexpected:
        if (text().isEmpty() || api::APIErrorPresentation::isTechnicalMessage(text().toLower()))
            return genericFailure;
        return text();
    }
    return genericFailure;
}

QString MeetingRecordingError::traceText() const {
    switch (m_case) {
    case Case::transcriptionRuntime:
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

std::shared_ptr<const SorvelError> MeetingRecordingError::underlying() const {
    if (const auto* error = transcriptionRuntimeError())
        return std::make_shared<whisper::WhisperError>(*error);
    if (const auto* error = recorderError()) return std::make_shared<recorder::RecorderError>(*error);
    if (const auto* error = apiError()) return std::make_shared<api::APIError>(*error);
    return nullptr;
}

} // namespace sorvel::meetings
