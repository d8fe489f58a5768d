/*
 * Computes where the log, its archives and the upload queue lie. It only builds paths and creates
 * nothing on disk; log and queue share one folder under the given home directory.
 */
#include "DiagnosticsLogLocation.h"

#include <QDir>
#include <QFileInfo>

namespace sorvel::diagnostics::DiagnosticsLogLocation {

QString defaultHomeDirectory() {
    return QDir::homePath();
}

QString defaultLogDirectoryURL(const QString& homeDirectory) {
    // The user's logs folder under the XDG state folder's default place.
    return QDir(homeDirectory).filePath(QStringLiteral(".local/state/Sorvel/Logs"));
}

QString defaultLogFileURL(const QString& homeDirectory) {
    return QDir(defaultLogDirectoryURL(homeDirectory)).filePath(QStringLiteral("desktop.jsonl"));
}

QString defaultUploadQueueURL(const QString& homeDirectory) {
    return QDir(defaultLogDirectoryURL(homeDirectory)).filePath(QStringLiteral("desktop.upload.json"));
}

QString archiveURL(const QString& fileURL, int index) {
    const QFileInfo info(fileURL);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot names a hidden file, not an extension.
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString stem = hasExtension ? name.left(dot) : name;
    QString archive = stem + QLatin1Char('.') + QString::number(index);
    if (hasExtension) archive += name.mid(dot);
    return QDir(info.path()).filePath(archive);
}

} // namespace sorvel::diagnostics::DiagnosticsLogLocation
