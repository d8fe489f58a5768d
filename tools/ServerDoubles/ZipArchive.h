#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace sorvel::doubles {

// One entry of a zip the mirror serves: a file (its bytes, or a file on disk read as it is
// written), a folder (a name ending in "/"), or a symbolic link when symlinkTarget is set.
struct ZipEntry {
    QString name;
    QByteArray data;
    std::optional<QString> symlinkTarget;
    QString sourcePath;
};

namespace ZipArchive {

// In memory: what is given in memory deflated, a file on disk stored (model weights do not shrink).
QByteArray make(const std::vector<ZipEntry>& entries);
// Stored without compression (model weights do not shrink) into a new file beside path, renamed
// over it once complete; std::runtime_error when a source cannot be read or the file written.
void write(const QString& path, const std::vector<ZipEntry>& entries);

} // namespace ZipArchive

QString sha256Hex(const QByteArray& bytes);
// The digest of a file read in pieces; std::runtime_error when it cannot be read.
QString sha256OfFile(const QString& path);

} // namespace sorvel::doubles
