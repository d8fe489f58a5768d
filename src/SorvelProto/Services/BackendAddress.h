#pragma once

#include <QUrl>
#include <QVariantMap>
#include <variant>

namespace sorvel::proto::BackendAddress {

enum class Failure { missing, invalid };
QString name(Failure failure);

// The server base address from the application's Info.json: only "https://<host>/v4/api" with
// nothing else (no port, credentials, query or fragment) is accepted. Pure.
std::variant<QUrl, Failure> resolve(const QVariantMap& info);

} // namespace sorvel::proto::BackendAddress
