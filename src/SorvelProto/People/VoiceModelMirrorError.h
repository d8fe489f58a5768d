#pragma once

#include "SorvelModelMirror/ModelMirrorError.h"
#include "SorvelStorage/SorvelError.h"

#include <optional>

namespace sorvel::proto::VoiceModelMirror {

// Every way the voice-print model's install or load can fail, with the user's text
// (errorDescription) and the journal's (traceDescription).
class MirrorError final : public SorvelError {
public:
    enum class Case { incomplete, loadFailed, mirror, notReady };

    // The relative path of the file missing after the download.
    static MirrorError incomplete(QString path) {
        MirrorError error{Case::incomplete};
        error.m_text = std::move(path);
        return error;
    }
    // The engine refused the installed files: its error's domain and code.
    static MirrorError loadFailed(QString domain, int code) {
        MirrorError error{Case::loadFailed};
        error.m_text = std::move(domain);
        error.m_code = code;
        return error;
    }
    static MirrorError mirror(mirror::ModelMirrorError inner) {
        MirrorError error{Case::mirror};
        error.m_mirror = std::move(inner);
        return error;
    }
    static MirrorError notReady() { return MirrorError{Case::notReady}; }

    [[nodiscard]] Case kind() const { return m_case; }
    // The path of incomplete, the domain of loadFailed.
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] int loadCode() const { return m_code; }
    [[nodiscard]] const std::optional<mirror::ModelMirrorError>& mirrorError() const { return m_mirror; }

    [[nodiscard]] QString errorDescription() const;
    [[nodiscard]] QString traceDescription() const;

    [[nodiscard]] QString typeName() const override { return QStringLiteral("VoiceModelMirror.MirrorError"); }
    [[nodiscard]] int code() const override { return int(m_case); }
    [[nodiscard]] QString userText() const override { return errorDescription(); }
    [[nodiscard]] QString traceText() const override { return traceDescription(); }

    friend bool operator==(const MirrorError& a, const MirrorError& b) {
        return a.m_case == b.m_case && a.m_text == b.m_text && a.m_code == b.m_code &&
               a.m_mirror == b.m_mirror;
    }

private:
    explicit MirrorError(Case kind)
        : m_case(kind) {}

    Case m_case;
    QString m_text;
    int m_code = 0;
    std::optional<mirror::ModelMirrorError> m_mirror;
};

} // namespace sorvel::proto::VoiceModelMirror
