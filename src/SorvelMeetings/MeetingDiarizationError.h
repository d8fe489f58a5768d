#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::meetings {

// The error of speaker separation and attribution.
class MeetingDiarizationError final : public SorvelError {
public:
    enum class Case {
        // Separation cannot run, fails or times out.
        unavailable,
        // The transcript has text but no usable speaker span.
        emptySegments,
    };

    static MeetingDiarizationError unavailable(QString reason) {
        return {Case::unavailable, std::move(reason)};
    }
    static MeetingDiarizationError emptySegments() { return {Case::emptySegments, {}}; }

    [[nodiscard]] Case kind() const { return m_case; }
    // The reason of unavailable, user-readable or technical; empty otherwise.
    [[nodiscard]] const QString& reason() const { return m_reason; }

    // The reason of unavailable when it may be shown, otherwise the case's generic sentence.
    [[nodiscard]] QString errorDescription() const;

    [[nodiscard]] QString typeName() const override {
        return QStringLiteral("SorvelMeetings.MeetingDiarizationError");
    }
    [[nodiscard]] int code() const override { return int(m_case); }
    [[nodiscard]] QString userText() const override { return errorDescription(); }
    [[nodiscard]] QString traceText() const override;

    friend bool operator==(const MeetingDiarizationError& a, const MeetingDiarizationError& b) {
        return a.m_case == b.m_case && a.m_reason == b.m_reason;
    }

private:
    MeetingDiarizationError(Case kind, QString reason)
        : m_case(kind)
        , m_reason(std::move(reason)) {}

    Case m_case;
    QString m_reason;
};

} // namespace sorvel::meetings
