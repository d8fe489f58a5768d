#include "SorvelProto/Transcription/TranscriptionHelperLocation.h"

#include "SorvelStorage/AppInfo.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace sorvel::proto::TranscriptionHelperLocation {

std::optional<QString> bundledURL() {
    const std::optional<QString> prefix = AppInfo::installPrefix();
    if (!prefix) return std::nullopt;
    const QString path = *prefix + QStringLiteral("/libexec/sorvel/SorvelTranscriptionWorker");
    if (!QFileInfo(path).isFile() || ::access(QFile::encodeName(path).constData(), X_OK) != 0)
        return std::nullopt;
    return path;
}

} // namespace sorvel::proto::TranscriptionHelperLocation
