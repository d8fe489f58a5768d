#pragma once

#include <QSettings>
#include <QString>
#include <QUrl>
#include <optional>

namespace sorvel::mirror::ModelMirrorAddress {

// The product's model mirror, without a trailing slash.
inline constexpr const char* base = "https://sorvel.ru/models/v2";

// base + "/" + model + "/manifest.json", unless the defaults hold a usable override under the key.
QUrl manifestURL(const QString& model, const QString& overrideKey, QSettings& defaults);

// The trimmed override when it is an address a manifest may come from: https, and in test
// builds also plain http on 127.0.0.1. Model digests come over the same channel, so anything
// weaker is refused.
std::optional<QUrl> acceptedOverride(const QVariant& value);

} // namespace sorvel::mirror::ModelMirrorAddress
