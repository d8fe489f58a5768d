#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace sorvel {

// The application's own description, Info.json in the resources folder, written by the build.
// It holds the identifier, version, build, server address and release channel.
namespace AppInfo {

// The running executable, symlinks resolved.
std::optional<QString> executablePath();
// <prefix>/share/sorvel/Info.json
QString infoPathUnder(const QString& prefix);
// The install (or build) tree around the running executable, if it has an Info.json.
std::optional<QString> installPrefix();
// <prefix>/share/sorvel; empty when the executable lies in no install tree.
QString resourcesDirectory();
// The dictionary in the file; nothing when it is missing, unreadable or not a JSON object.
std::optional<QVariantMap> readDictionary(const QString& path);
// The running application's dictionary, read once; empty when there is none.
const QVariantMap& main();

} // namespace AppInfo
} // namespace sorvel
