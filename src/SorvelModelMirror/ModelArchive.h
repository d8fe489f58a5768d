#pragma once

#include <QString>

namespace sorvel::mirror::ModelArchive {

// Unpacks a zip archive into a fresh destination folder (whatever was there is removed first).
// Entries with absolute paths or "..", and links that lead out of the folder, are refused as
// archiveBroken; owners and special permission bits are never restored.
void extract(const QString& archivePath, const QString& destination, const QString& role);
// The only visible entry of the folder when it is a folder, else the folder itself.
QString unwrapSingleDirectory(const QString& folder);

} // namespace sorvel::mirror::ModelArchive
