/*
 * Picks the manifest address: a usable override from the settings wins, and otherwise the address
 * is built from the fixed base and the model name.
 */
#include "ModelMirrorAddress.h"

namespace sorvel::mirror {

std::optional<QUrl> ModelMirrorAddress::acceptedOverride(const QVariant& value) {
    // An unset key gives an invalid QVariant, which fails this test, so a missing override needs
    // no case of its own.
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    const QUrl url(value.toString().trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (url.scheme() == QLatin1String("https")) return url;
#ifdef SORVEL_TEST_SERVER
    if (url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1")) return url;
#endif
    return std::nullopt;
}

QUrl ModelMirrorAddress::manifestURL(const QString& model, const QString& overrideKey, QSettings& defaults) {
    if (auto url = acceptedOverride(defaults.value(overrideKey))) return *url;
    return QUrl(QLatin1String(base) + QLatin1Char('/') + model + QStringLiteral("/manifest.json"));
}

} // namespace sorvel::mirror
