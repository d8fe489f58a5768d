#pragma once

#include "SorvelModelMirror/ModelManifest.h"
#include "SorvelModelMirror/ModelMirrorDownloader.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <memory>
#include <optional>

namespace sorvel::proto {

// The local language model on the model mirror: its manifest's address, and the manifest itself
// once it has loaded, kept for the life of the owner (failures are not kept).
class LocalModelMirror {
public:
    static constexpr const char* model = "qwen3.5-2b";
    // An address in the standard defaults that replaces the built-in one (https only).
    static constexpr const char* manifestKey = "sorvel.proto.localmodel.manifest";

    static QUrl manifestURL();

    // The role's entry of the manifest for this platform; the mirror's errors pass through, and a
    // manifest without the role is manifestUnsupported "В манифесте нет роли <role>.".
    QCoro::Task<mirror::ModelManifest::ResolvedFile>
    expected(QString role, mirror::ModelMirrorDownloader downloader, QUrl manifestURL);
    // The role's digest when the manifest is already at hand.
    [[nodiscard]] std::optional<QString> knownDigest(const QString& role) const;

private:
    static std::optional<mirror::ModelManifest::ResolvedFile> find(const mirror::ModelManifest& manifest,
                                                                   const QString& role);

    // Shared with a load under way, which may outlive its owner.
    std::shared_ptr<std::optional<mirror::ModelManifest>> m_manifest =
        std::make_shared<std::optional<mirror::ModelManifest>>();
};

} // namespace sorvel::proto
