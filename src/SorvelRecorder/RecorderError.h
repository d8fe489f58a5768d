#pragma once

#include "SorvelStorage/SorvelError.h"

#include <optional>

namespace sorvel::recorder {

// The recorder's error cases; the raw value of a case is its name.
class RecorderError final : public SorvelError {
public:
    enum class Case {
        noAudioSourceSelected,
        selectedApplicationUnavailable,
        permissionDenied,
        microphonePermissionDenied,
        systemAudioPermissionDenied,
        systemAudioPermissionRestartRequired,
        unsupportedOS,
        noShareableContent,
        writerFailed,
        alreadyRecording,
        notRecording,
        captureFailed,
        captureStopUnconfirmed,
        recoveryFailed,
        // The recording's disk holds no more than its stop needs to save what was recorded.
        diskFull,
    };

    // NOLINTNEXTLINE(google-explicit-constructor): a case converts to its error where one is thrown.
    RecorderError(Case value)
        : m_case(value) {}
    // With the system's reason behind it, for the journal; the user text stays the case's own.
    RecorderError(Case value, QString cause)
        : m_case(value)
        , m_cause(std::move(cause)) {}
    // The disk filled and the capture ended its tracks there, holding that many seconds.
    static RecorderError diskFullAfter(double recordedSeconds);

    [[nodiscard]] Case value() const { return m_case; }
    [[nodiscard]] QString rawValue() const;
    static std::optional<Case> fromRawValue(const QString& raw);

    [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelRecorder.RecorderError"); }
    [[nodiscard]] int code() const override { return int(m_case); }
    [[nodiscard]] QString userText() const override;
    // "RecorderError.<case>", then the cause in parentheses when there is one.
    [[nodiscard]] QString traceText() const override;
    [[nodiscard]] const QString& cause() const { return m_cause; }
    // What the tracks hold, when the capture ended them itself.
    [[nodiscard]] std::optional<double> recordedSeconds() const { return m_recorded; }

    bool operator==(const RecorderError& other) const { return m_case == other.m_case; }
    bool operator==(Case other) const { return m_case == other; }

private:
    Case m_case;
    QString m_cause;
    std::optional<double> m_recorded;
};

} // namespace sorvel::recorder
