#pragma once

#include "SorvelAPI/APIError.h"
#include "SorvelRecorder/RecorderError.h"
#include "SorvelWhisper/WhisperError.h"

#include <exception>
#include <variant>

namespace sorvel::meetings {

// The error of one meeting recording run, with its user text; any error of the run's effects maps
// onto it.
class MeetingRecordingError final : public SorvelError {
public:
    enum class Case {
        transcriptionRuntime,
        recorder,
        api,
        recordingFileMissing,
        sourceLimitReached,
        unexpected
    };

    static MeetingRecordingError transcriptionRuntime(whisper::WhisperError error) {
        return {Case::transcriptionRuntime, std::move(error)};
    }
    static MeetingRecordingError recorder(recorder::RecorderError error) { return {Case::recorder, error}; }
    static MeetingRecordingError api(api::APIError error) { return {Case::api, std::move(error)}; }
    // The recording session's identifier.
    static MeetingRecordingError recordingFileMissing(QString sessionID) {
        return {Case::recordingFileMissing, std::move(sessionID)};
    }
    // The message to show when the plan's limit of stored sources is reached.
    static MeetingRecordingError sourceLimitReached(QString message) {
        return {Case::sourceLimitReached, std::move(message)};
    }
    // The description of any other error.
    static MeetingRecordingError unexpected(QString description) {
        return {Case::unexpected, std::move(description)};
    }

    // Itself when it is one already; the runtime's, the recorder's and the server client's errors
    // wrapped; anything else unexpected with its text.
    static MeetingRecordingError map(std::exception_ptr error);

    [[nodiscard]] Case kind() const { return m_case; }
    // The wrapped error of the first three cases; nothing for the others.
    [[nodiscard]] const whisper::WhisperError* transcriptionRuntimeError() const {
        return std::get_if<whisper::WhisperError>(&m_payload);
    }
    [[nodiscard]] const recorder::RecorderError* recorderError() const {
        return std::get_if<recorder::RecorderError>(&m_payload);
    }
    [[nodiscard]] const api::APIError* apiError() const { return std::get_if<api::APIError>(&m_payload); }
    // The text of the last three cases; empty for the others.
    [[nodiscard]] QString text() const;

    // The failure as the transcription error report names it to the server: a fixed code and an
    // English message by case (for the runtime, by the wrapped error's case); never shown.
    [[nodiscard]] QString backendTranscriptionErrorCode() const;
    [[nodiscard]] QString backendTranscriptionErrorMessage() const;

    // The wrapped error's own text, the case's sentence, or the given text when it may be shown.
    [[nodiscard]] QString errorDescription() const;

    [[nodiscard]] QString typeName() const override {
        return QStringLiteral("SorvelMeetings.MeetingRecordingError");
    }
    [[nodiscard]] int code() const override { return int(m_case); }
    [[nodiscard]] QString userText() const override { return errorDescription(); }
    [[nodiscard]] QString traceText() const override;
    [[nodiscard]] std::shared_ptr<const SorvelError> underlying() const override;

    friend bool operator==(const MeetingRecordingError& a, const MeetingRecordingError& b) {
        return a.m_case == b.m_case && a.m_payload == b.m_payload;
    }

private:
    using Payload = std::variant<whisper::WhisperError, recorder::RecorderError, api::APIError, QString>;

    MeetingRecordingError(Case kind, Payload payload)
        : m_case(kind)
        , m_payload(std::move(payload)) {}

    Case m_case;
    Payload m_payload;
};

} // namespace sorvel::meetings
