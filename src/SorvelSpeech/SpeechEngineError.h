#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::speech {

// A failure of the text-to-speech engine, by kind; its user text is a Russian sentence naming the
// cause (a path in it is the full path, which the journal shortens).
class SpeechEngineError final : public SorvelError {
public:
    enum class Kind {
        modelNotFound,
        modelLoadingFailed,
        generationFailed,
        tokenizerUnavailable,
        audioOutputFailed,
        invalidConfiguration,
        emptyText,
    };

    SpeechEngineError(Kind kind, QString description)
        : m_kind(kind)
        , m_description(std::move(description)) {}

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelSpeech.SpeechEngineError"); }
    [[nodiscard]] int code() const override { return static_cast<int>(m_kind); }
    [[nodiscard]] QString userText() const override { return m_description; }

private:
    Kind m_kind;
    QString m_description;
};

} // namespace sorvel::speech
