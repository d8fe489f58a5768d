#pragma once

#include <QString>
#include <optional>
#include <variant>

namespace sorvel::speech {

// What the synthesizer reports while it prepares the voice model.
struct SpeechPreparationNotice {
    enum class PreparationFailureKind { download, modelFiles, modelLoad, other };

    struct PreparationFailed {
        PreparationFailureKind kind;
        // Journal-ready; the home folder written as "~".
        QString detail;
        friend bool operator==(const PreparationFailed&, const PreparationFailed&) = default;
    };
    struct InstalledFromMirror {
        friend bool operator==(const InstalledFromMirror&, const InstalledFromMirror&) = default;
    };

    std::variant<PreparationFailed, InstalledFromMirror> value;

    friend bool operator==(const SpeechPreparationNotice&, const SpeechPreparationNotice&) = default;
};

// The machine codes "download", "model_files", "model_load", "other".
QString rawValue(SpeechPreparationNotice::PreparationFailureKind kind);
std::optional<SpeechPreparationNotice::PreparationFailureKind> preparationFailureKind(const QString& raw);

} // namespace sorvel::speech
