/*
 * Looks up one role's entry in the model manifest for the running platform. The first load that
 * succeeds fills a shared cache, and later lookups read from it. expected may go to the network,
 * while knownDigest uses the cache alone and so has no answer until a load has finished.
 */
#include "SorvelProto/LocalModel/LocalModelMirror.h"

#include "SorvelModelMirror/ModelMirrorAddress.h"
#include "SorvelModelMirror/ModelMirrorError.h"
#include "SorvelModelMirror/ModelMirrorPlatform.h"
#include "SorvelStorage/UserDefaults.h"

namespace sorvel::proto {

QUrl LocalModelMirror::manifestURL() {
    const auto defaults = UserDefaults::standard();
    return mirror::ModelMirrorAddress::manifestURL(QLatin1String(model), QLatin1String(manifestKey),
                                                   *defaults);
}

std::optional<mirror::ModelManifest::ResolvedFile>
LocalModelMirror::find(const mirror::ModelManifest& manifest, const QString& role) {
    for (const auto& file :
         manifest.files(QLatin1String(mirror::ModelMirrorPlatform::current), QLatin1String(model)))
        if (file.role() == role) return file;
    return std::nullopt;
}

QCoro::Task<mirror::ModelManifest::ResolvedFile>
LocalModelMirror::expected(QString role, mirror::ModelMirrorDownloader downloader, QUrl manifestURL) {
    // This copy of the shared pointer keeps the cache alive across the await. If the load throws,
    // the cache stays empty and the next call loads again.
    const auto cache = m_manifest;
    if (!*cache) {
        auto loading = downloader.loadManifest(manifestURL, {});
        mirror::ModelManifest manifest = co_await loading;
        *cache = std::move(manifest);
    }
    if (auto file = find(**cache, role)) co_return *file;
    throw mirror::ModelMirrorError::manifestUnsupported(QStringLiteral("В манифесте нет роли ") + role +
                                                        QLatin1Char('.'));
}

std::optional<QString> LocalModelMirror::knownDigest(const QString& role) const {
    if (!*m_manifest) return std::nullopt;
    // A mirror error during the lookup counts as an unknown digest.
    try {
        if (auto file = find(**m_manifest, role)) return file->sha256();
    } catch (const mirror::ModelMirrorError&) {
    }
    return std::nullopt;
}

} // namespace sorvel::proto
