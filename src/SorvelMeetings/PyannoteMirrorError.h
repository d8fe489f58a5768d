#pragma once

#include "SorvelModelMirror/ModelMirrorError.h"
#include "SorvelStorage/SorvelError.h"

#include <optional>

namespace sorvel::meetings::PyannoteMirror {

// The one error of the speaker-separation models' install, with a short Russian text for the
// user (errorDescription) and a technical one for the journal and diagnostics (description).
class MirrorError final : public SorvelError {
public:
    enum class Case { incomplete, transfer, mirror, noInstallDirectory, notReady };

    // The missing artefact: the model's description, "/" and the artefact name.
    static MirrorError incomplete(QString artifact) { return {Case::incomplete, std::move(artifact)}; }
    // The text of a staging failure that is not the mirror client's own.
    static MirrorError transfer(QString description) { return {Case::transfer, std::move(description)}; }
    static MirrorError mirror(mirror::ModelMirrorError error) {
        MirrorError wrapped{Case::mirror, {}};
        wrapped.m_mirror = std::move(error);
        return wrapped;
    }
    static MirrorError noInstallDirectory() { return {Case::noInstallDirectory, {}}; }
    static MirrorError notReady() { return {Case::notReady, {}}; }

    [[nodiscard]] Case kind() const { return m_case; }
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] const std::optional<mirror::ModelMirrorError>& mirrorError() const { return m_mirror; }

    [[nodiscard]] QString errorDescription() const;
    [[nodiscard]] QString description() const;

    [[nodiscard]] QString typeName() const override {
        return QStringLiteral("SorvelMeetings.PyannoteMirror.MirrorError");
    }
    [[nodiscard]] int code() const override { return int(m_case); }
    [[nodiscard]] QString userText() const override { return errorDescription(); }
    [[nodiscard]] QString traceText() const override { return description(); }

    friend bool operator==(const MirrorError& a, const MirrorError& b) {
        return a.m_case == b.m_case && a.m_text == b.m_text && a.m_mirror == b.m_mirror;
    }

private:
    MirrorError(Case kind, QString text)
        : m_case(kind)
        , m_text(std::move(text)) {}

    Case m_case;
    QString m_text;
    std::optional<mirror::ModelMirrorError> m_mirror;
};

} // namespace sorvel::meetings::PyannoteMirror
