#pragma once

#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelStorage/SorvelError.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <stop_token>

namespace sorvel::whisper {

// What the speaker model installs share: stage the model's "model" archive beside the install
// folder, check it is complete, record the digests of what the mirror verified, and swap it in
// for the old install, which goes only once the new one is in place. Both flavours install into
// the same folders, so the whole install holds a lock file beside the install folder.
namespace SpeakerModelInstall {

struct Request {
    QString model;
    // The standard defaults' key of a manifest address replacing the mirror's.
    QString overrideKey;
    QString installFolder;
    // The first missing file of a complete model in a folder, if any.
    std::function<std::optional<QString>(const QString& folder)> missingFile;
};

// How an install failed after staging, or before it at the install folder.
class Failure final : public SorvelError {
public:
    enum class Kind {
        noModelItem, // the staged model has no "model" entry
        incomplete,  // detail: the missing file
        placement,   // detail: the file-system failure's text
    };

    Failure(Kind kind, QString detail)
        : m_kind(kind)
        , m_detail(std::move(detail)) {}

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QString& detail() const { return m_detail; }
    [[nodiscard]] QString typeName() const override { return QStringLiteral("SpeakerModelInstall.Failure"); }
    [[nodiscard]] QString traceText() const override { return m_detail; }

private:
    Kind m_kind;
    QString m_detail;
};

// Throws Failure, or what staging threw (a ModelMirrorError, the transport's error) unchanged.
// The staging folder is gone at every exit; the install folder changes only on success.
QCoro::Task<> install(Request request, mirror::ModelMirrorDownloader downloader,
                      mirror::ModelMirrorProgress progress, std::stop_token stop);

} // namespace SpeakerModelInstall
} // namespace sorvel::whisper
