#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::speech {

// The one error the synthesizer throws to the application; its user text is what the reader sees.
class SpeechError final : public SorvelError {
public:
    enum class Case { modelMissing, preparationFailed, synthesisFailed, nothingToSpeak };

    static SpeechError modelMissing(QString expectedPath) { return {Case::modelMissing, std::move(expectedPath)}; }
    static SpeechError preparationFailed(QString reason) { return {Case::preparationFailed, std::move(reason)}; }
    static SpeechError synthesisFailed(QString reason) { return {Case::synthesisFailed, std::move(reason)}; }
    static SpeechError nothingToSpeak() { return {Case::nothingToSpeak, {}}; }

    [[nodiscard]] Case kind() const { return m_case; }
    // The reason, or the expected path of modelMissing (never shown).
    [[nodiscard]] const QString& detail() const { return m_detail; }

    [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelSpeech.SpeechError"); }
    [[nodiscard]] int code() const override { return static_cast<int>(m_case); }
    [[nodiscard]] QString userText() const override;

    friend bool operator==(const SpeechError& a, const SpeechError& b) {
        return a.m_case == b.m_case && a.m_detail == b.m_detail;
    }

private:
    SpeechError(Case kind, QString detail)
        : m_case(kind)
        , m_detail(std::move(detail)) {}

    Case m_case;
    QString m_detail;
};

} // namespace sorvel::speech
