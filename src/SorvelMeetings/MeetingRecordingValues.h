#pragma once

#include "SorvelAPI/ImportSupportRecords.h"

#include <QString>
#include <array>
#include <optional>
#include <variant>

namespace sorvel::meetings {

// The phase of one recording run; the raw value of a case is its name.
enum class MeetingRecordingStatus {
    idle,
    checkingTranscriptionRuntime,
    recording,
    paused,
    stopping,
    transcribing,
    diarizing,
    creatingDraft,
    importing,
    completed,
    failed
};

namespace MeetingRecordingStatuses {
inline constexpr std::array<MeetingRecordingStatus, 11> allCases{
    MeetingRecordingStatus::idle,         MeetingRecordingStatus::checkingTranscriptionRuntime,
    MeetingRecordingStatus::recording,    MeetingRecordingStatus::paused,
    MeetingRecordingStatus::stopping,     MeetingRecordingStatus::transcribing,
    MeetingRecordingStatus::diarizing,    MeetingRecordingStatus::creatingDraft,
    MeetingRecordingStatus::importing,    MeetingRecordingStatus::completed,
    MeetingRecordingStatus::failed};
QString rawValue(MeetingRecordingStatus status);
// The whole text, exactly and case-sensitively.
std::optional<MeetingRecordingStatus> fromRawValue(const QString& text);
} // namespace MeetingRecordingStatuses

// The step at which a run failed; the raw value of a case is its name.
enum class MeetingRecordingFailedStep { transcriptionRuntime, recorder, recordingFile, transcription, draft, importing };

namespace MeetingRecordingFailedSteps {
QString rawValue(MeetingRecordingFailedStep step);
std::optional<MeetingRecordingFailedStep> fromRawValue(const QString& text);
} // namespace MeetingRecordingFailedSteps

// Whether a new recording may start as far as the server's quota of stored sources goes.
class MeetingRecordingSourceQuotaGate {
public:
    struct Unavailable {
        QString message;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    struct Blocked {
        qint64 sourcesUsed = 0;
        qint64 sourcesLimit = 0;
        friend bool operator==(const Blocked&, const Blocked&) = default;
    };
    struct Allowed {
        friend bool operator==(const Allowed&, const Allowed&) = default;
    };
    struct Loading {
        friend bool operator==(const Loading&, const Loading&) = default;
    };
    using Value = std::variant<Unavailable, Blocked, Allowed, Loading>;

    static MeetingRecordingSourceQuotaGate unavailable(QString message) { return {Unavailable{std::move(message)}}; }
    static MeetingRecordingSourceQuotaGate blocked(qint64 used, qint64 limit) { return {Blocked{used, limit}}; }
    static MeetingRecordingSourceQuotaGate allowed() { return {Allowed{}}; }
    static MeetingRecordingSourceQuotaGate loading() { return {Loading{}}; }
    // Allowed without a limit or below it; blocked with the counts as reported otherwise.
    static MeetingRecordingSourceQuotaGate loaded(const api::ImportPlanUsage& usage);

    [[nodiscard]] const Value& value() const { return m_value; }
    [[nodiscard]] bool isAllowed() const { return std::holds_alternative<Allowed>(m_value); }
    [[nodiscard]] bool canStartRecording() const { return isAllowed(); }
    // What the user is shown; nothing while allowed.
    [[nodiscard]] std::optional<QString> message() const;

    friend bool operator==(const MeetingRecordingSourceQuotaGate&, const MeetingRecordingSourceQuotaGate&) = default;

private:
    MeetingRecordingSourceQuotaGate(Value value)
        : m_value(std::move(value)) {}
    Value m_value;
};

namespace MeetingRecordingTexts {
// The plan's limit comes from the server, so the text names no number.
QString sourceLimitReachedMessage();
QString sourceQuotaLoadingMessage();
} // namespace MeetingRecordingTexts

} // namespace sorvel::meetings
