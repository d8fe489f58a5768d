#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::whisper {

// A recording or a recognizer answer that cannot be judged at all.
class DictationSignalError final : public SorvelError {
public:
    enum class Case { nonFiniteSample, nonFiniteConfidence, analysisUnavailable };

    explicit DictationSignalError(Case kind)
        : m_case(kind) {}
    static DictationSignalError nonFiniteSample() { return DictationSignalError(Case::nonFiniteSample); }
    static DictationSignalError nonFiniteConfidence() {
        return DictationSignalError(Case::nonFiniteConfidence);
    }
    // Kept for callers: the transform here always exists.
    static DictationSignalError analysisUnavailable() {
        return DictationSignalError(Case::analysisUnavailable);
    }

    [[nodiscard]] Case kind() const { return m_case; }
    // "invalid_signal non_finite_sample" and so on, for the caller's journal.
    [[nodiscard]] QString diagnosticDescription() const;

    [[nodiscard]] QString typeName() const override {
        return QStringLiteral("SorvelWhisper.DictationSignalError");
    }
    [[nodiscard]] int code() const override { return static_cast<int>(m_case); }
    [[nodiscard]] QString userText() const override {
        return QStringLiteral("Диктовка не сработала. Получен некорректный звуковой сигнал.");
    }
    [[nodiscard]] QString traceText() const override { return diagnosticDescription(); }

    friend bool operator==(const DictationSignalError& a, const DictationSignalError& b) {
        return a.m_case == b.m_case;
    }

private:
    Case m_case;
};

} // namespace sorvel::whisper
