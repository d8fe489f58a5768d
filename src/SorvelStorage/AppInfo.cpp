/*
 * Finds the install tree from the running executable's path and reads the JSON description inside
 * it. The tree and the running application's dictionary are worked out on first use and kept for
 * the life of the process, so later changes on disk go unseen.
 */
#include "AppInfo.h"

#include "JsonCodec.h"
#include "SorvelStorage.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace sorvel::AppInfo {

std::optional<QString> executablePath() {
    const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // canonicalFilePath() is empty when the link's target no longer exists, as when the binary was
    // deleted while running.
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QString infoPathUnder(const QString& prefix) {
    return prefix + QStringLiteral("/share/sorvel/Info.json");
}

std::optional<QString> installPrefix() {
    static const std::optional<QString> prefix =
        storage::SorvelStorage::enclosingApplication(executablePath());
    return prefix;
}

QString resourcesDirectory() {
    const auto prefix = installPrefix();
    return prefix ? *prefix + QStringLiteral("/share/sorvel") : QString();
}

std::optional<QVariantMap> readDictionary(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const std::optional<QJsonValue> document = json::tryParseQt(file.readAll());
    if (!document || !document->isObject()) return std::nullopt;
    return document->toObject().toVariantMap();
}

const QVariantMap& main() {
    static const QVariantMap info = [] {
        const auto prefix = installPrefix();
        if (!prefix) return QVariantMap();
        // A failed read becomes an empty map, and that is kept as well: it is not tried again.
        return readDictionary(infoPathUnder(*prefix)).value_or(QVariantMap());
    }();
    return info;
}

} // namespace sorvel::AppInfo
