/*
 * Lists the files of a voice folder as archive entries, reading only directory listings; the
 * contents are read when the archive is written.
 */
#include "VoiceArchives.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

namespace sorvel::doubles {

// Both entries are listed whether or not the files exist, which isVoiceFolder can tell beforehand.
std::vector<ZipEntry> VoiceArchives::modelEntries(const QString& folder) {
    std::vector<ZipEntry> entries;
    for (const char* name : {"model.onnx", "tokens.txt"})
        entries.push_back({QStringLiteral("voice/") + QLatin1String(name), {}, {}, QDir(folder).filePath(QLatin1String(name))});
    return entries;
}

std::vector<ZipEntry> VoiceArchives::tokenizerEntries(const QString& folder) {
    const QDir data(QDir(folder).filePath(QStringLiteral("espeak-ng-data")));
    QStringList files;
    // Only files are listed, so an empty subdirectory leaves no trace in the archive, and a
    // missing data folder gives no entries.
    QDirIterator it(data.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(data.relativeFilePath(it.next()));
    // Sorted, so the same data makes the same archive.
    std::sort(files.begin(), files.end());
    std::vector<ZipEntry> entries;
    for (const QString& file : files)
        entries.push_back({QStringLiteral("espeak-ng-data/") + file, {}, {}, data.filePath(file)});
    return entries;
}

// The data folder only has to exist as a directory; its contents are not looked at.
bool VoiceArchives::isVoiceFolder(const QString& folder) {
    const QDir dir(folder);
    return QFileInfo(dir.filePath(QStringLiteral("model.onnx"))).isFile() &&
           QFileInfo(dir.filePath(QStringLiteral("tokens.txt"))).isFile() &&
           QFileInfo(dir.filePath(QStringLiteral("espeak-ng-data"))).isDir();
}

} // namespace sorvel::doubles
