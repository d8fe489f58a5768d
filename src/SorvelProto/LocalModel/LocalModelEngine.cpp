/*
 * Builds an ordered list of possible engine paths and returns the first that is a runnable file.
 * find() reads only the struct's fields, which installed() fills from the running application, so
 * a caller can search other folders by filling them itself.
 */
#include "SorvelProto/LocalModel/LocalModelEngine.h"

#include "SorvelStorage/AppInfo.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace sorvel::proto {
namespace {

bool isRunnable(const QString& path) {
    // access() alone would accept a folder, whose execute bit means it may be entered.
    return QFileInfo(path).isFile() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

} // namespace

LocalModelEngine LocalModelEngine::installed() {
    const QString path = qEnvironmentVariable("PATH");
    // Empty entries are dropped: "/usr/bin::/bin" gives two folders.
    return {AppInfo::installPrefix(), AppInfo::resourcesDirectory(),
            path.split(QLatin1Char(':'), Qt::SkipEmptyParts)};
}

std::optional<QString> LocalModelEngine::find() const {
    const QString name = QLatin1String(programName);
    QStringList candidates;
    if (installPrefix) candidates << *installPrefix + QStringLiteral("/libexec/sorvel/") + name;
    if (!resourcesDirectory.isEmpty()) candidates << resourcesDirectory + QLatin1Char('/') + name;
    for (const QString& folder : path)
        // A relative entry would depend on the working folder: not a place to run programs from.
        if (QFileInfo(folder).isAbsolute()) candidates << folder + QLatin1Char('/') + name;
    for (const QString& candidate : candidates)
        if (isRunnable(candidate)) return candidate;
    return std::nullopt;
}

} // namespace sorvel::proto
