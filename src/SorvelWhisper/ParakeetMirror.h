#pragma once

#include "SorvelModelMirror/ModelArchiveDownload.h"
#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelModelMirror/ModelMirrorError.h"

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

namespace sorvel::whisper::ParakeetMirror {

inline constexpr const char* model = "parakeet-tdt-0.6b-v3";
inline constexpr const char* manifestOverrideKey = "sorvel.proto.parakeet.manifest";
inline constexpr auto manifestTimeout = std::chrono::seconds(12);

// Why the model did not come from the mirror.
class MirrorError final : public SorvelError {
public:
    enum class Case { transfer, notReady, mirror };

    static MirrorError transfer(QString text) { return MirrorError(Case::transfer, std::move(text)); }
    static MirrorError notReady() { return MirrorError(Case::notReady, {}); }
    static MirrorError mirror(mirror::ModelMirrorError error) { return MirrorError(std::move(error)); }

    [[nodiscard]] Case kind() const { return m_case; }
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] const std::optional<mirror::ModelMirrorError>& mirrorError() const { return m_mirror; }

    [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelWhisper.ParakeetMirror.MirrorError"); }
    [[nodiscard]] int code() const override { return static_cast<int>(m_case); }
    [[nodiscard]] QString userText() const override;
    [[nodiscard]] QString traceText() const override;

private:
    MirrorError(Case kind, QString text)
        : m_case(kind)
        , m_text(std::move(text)) {}
    explicit MirrorError(mirror::ModelMirrorError error)
        : m_case(Case::mirror)
        , m_mirror(std::move(error)) {}

    Case m_case;
    QString m_text;
    std::optional<mirror::ModelMirrorError> m_mirror;
};

// The override in the defaults when it is an accepted address, else the built-in one.
QUrl manifestURL(QSettings& defaults);
QUrl manifestURL();

// Fetches the model's archive (role "model") from the mirror, staged beside root under the lock
// that both flavours share, and puts the unpacked folder at root in one swap with what was there.
// Throws MirrorError.
QCoro::Task<> install(QString root, mirror::ModelMirrorDownloader downloader, mirror::ModelMirrorProgress progress);

} // namespace sorvel::whisper::ParakeetMirror
