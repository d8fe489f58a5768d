#pragma once

#include "SorvelStorage/SorvelError.h"

#include <exception>

namespace sorvel::whisper {

// What went wrong with a dictation or live captions, in the user's words.
class DictationError final : public SorvelError {
public:
    enum class Case { failed, microphoneDenied, microphoneBusy, alreadyRunning, notRecording, noSpeech };

    // The carried text describes the underlying error.
    static DictationError failed(QString description) { return {Case::failed, std::move(description)}; }
    // Carrying the error's user text, else its trace text.
    static DictationError failed(std::exception_ptr error);
    static DictationError microphoneDenied() { return {Case::microphoneDenied}; }
    // Part of the vocabulary for callers; nothing here raises it.
    static DictationError microphoneBusy() { return {Case::microphoneBusy}; }
    static DictationError alreadyRunning() { return {Case::alreadyRunning}; }
    static DictationError notRecording() { return {Case::notRecording}; }
    static DictationError noSpeech() { return {Case::noSpeech}; }

    [[nodiscard]] Case kind() const { return m_case; }
    [[nodiscard]] const QString& description() const { return m_description; }
    [[nodiscard]] QString caseName() const;

    [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelWhisper.DictationError"); }
    [[nodiscard]] int code() const override { return static_cast<int>(m_case); }
    [[nodiscard]] QString userText() const override;
    [[nodiscard]] QString traceText() const override;

    friend bool operator==(const DictationError& a, const DictationError& b) {
        return a.m_case == b.m_case && a.m_description == b.m_description;
    }

private:
    DictationError(Case kind, QString description = {})
        : m_case(kind)
        , m_description(std::move(description)) {}

    Case m_case;
    QString m_description;
};

} // namespace sorvel::whisper
