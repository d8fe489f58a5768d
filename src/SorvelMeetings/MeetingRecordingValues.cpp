/*
 * Translates statuses and failed steps to and from their text names, turns plan usage into a quota
 * gate and supplies the gate's messages. Both name tables are indexed by the enum's numeric value,
 * in either direction.
 */
#include "MeetingRecordingValues.h"

namespace sorvel::meetings {

namespace {
// The order must follow the enum's declaration. With the size fixed at 11, a forgotten name does
// not stop compilation but leaves a null pointer at the end.
constexpr std::array<const char*, 11> kStatusNames{"idle",         "checkingTranscriptionRuntime",
                                                   "recording",    "paused",
                                                   "stopping",     "transcribing",
                                                   "diarizing",    "creatingDraft",
                                                   "importing",    "completed",
                                                   "failed"};
constexpr std::array<const char*, 6> kStepNames{"transcriptionRuntime", "recorder", "recordingFile",
                                                "transcription",        "draft",    "importing"};

// A linear search whose index becomes the enum value: "paused" is found at 3 and gives
// MeetingRecordingStatus::paused. Unknown or empty text gives nothing.
template <typename Enum, size_t N>
std::optional<Enum> fromNames(const std::array<const char*, N>& names, const QString& text) {
    for (size_t i = 0; i < N; ++i) {
        if (text == QLatin1String(names[i])) return Enum(i);
    }
    return std::nullopt;
}
} // namespace

QString MeetingRecordingStatuses::rawValue(MeetingRecordingStatus status) {
    // The index is not checked, so the status must be a declared case.
    return QString::fromLatin1(kStatusNames[size_t(status)]);
}

std::optional<MeetingRecordingStatus> MeetingRecordingStatuses::fromRawValue(const QString& text) {
    return fromNames<MeetingRecordingStatus>(kStatusNames, text);
}

QString MeetingRecordingFailedSteps::rawValue(MeetingRecordingFailedStep step) {
    return QString::fromLatin1(kStepNames[size_t(step)]);
}

std::optional<MeetingRecordingFailedStep> MeetingRecordingFailedSteps::fromRawValue(const QString& text) {
    return fromNames<MeetingRecordingFailedStep>(kStepNames, text);
}

MeetingRecordingSourceQuotaGate MeetingRecordingSourceQuotaGate::loaded(const api::ImportPlanUsage& usage) {
    // The limit itself is already blocked: 4 of 5 is allowed, 5 of 5 is not, and a limit of 0
    // blocks even with nothing used.
    if (!usage.sourcesLimit || usage.sourcesUsed < *usage.sourcesLimit) return allowed();
    return blocked(usage.sourcesUsed, *usage.sourcesLimit);
}

std::optional<QString> MeetingRecordingSourceQuotaGate::message() const {
    // Passed on as it was given, even if empty.
    if (const auto* unavailable = std::get_if<Unavailable>(&m_value)) return unavailable->message;
    if (const auto* blocked = std::get_if<Blocked>(&m_value)) {
        return QStringLiteral("Лимит источников исчерпан: %1/%2 источников. Освободи место, чтобы записывать новые "
                              "встречи.")
            .arg(blocked->sourcesUsed)
            .arg(blocked->sourcesLimit);
    }
    if (std::holds_alternative<Loading>(m_value)) return MeetingRecordingTexts::sourceQuotaLoadingMessage();
    return std::nullopt;
}

QString MeetingRecordingTexts::sourceLimitReachedMessage() {
    return QStringLiteral("Лимит источников исчерпан. Освободи место, чтобы записывать новые встречи.");
}

QString MeetingRecordingTexts::sourceQuotaLoadingMessage() {
    return QStringLiteral("Проверяю лимит источников. Подожди немного.");
}

} // namespace sorvel::meetings
