/*
 * Writes a digest list for a model folder and later checks single files against it. write() hashes
 * the files first and saves the list last, so a read failure leaves an earlier record untouched.
 * check() reads the whole list again on each call, then hashes just the file asked for; an empty
 * result means that the file matches.
 */
#include "ModelFileRecord.h"

#include "ModelChecksum.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/SorvelError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <map>

namespace sorvel::mirror {
namespace {

// The record's own size is bounded by what a model folder can hold; anything larger is not one.
constexpr qint64 largestRecord = 1 << 20;

std::optional<std::map<QString, QString>> readRecord(const QString& folder) {
    QFile file(folder + QLatin1Char('/') + QLatin1String(ModelFileRecord::fileName));
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestRecord) return std::nullopt;
    std::map<QString, QString> digests;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The newline ending the last entry leaves an empty piece after the split.
        if (line.isEmpty()) continue;
        // "<64 hex digits>  <path>"
        if (line.size() < 67 || line.mid(64, 2) != "  ") return std::nullopt;
        // The digest fills bytes 0 to 63, two spaces follow and the path starts at 66, so the
        // shortest valid line has 67 bytes.
        digests[QString::fromUtf8(line.mid(66))] = QString::fromLatin1(line.left(64)).toLower();
    }
    return digests;
}

} // namespace

void ModelFileRecord::write(const QString& folder) {
    const QDir root(folder);
    QStringList paths;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        // The record can't contain its own digest.
        if (relative != QLatin1String(fileName)) paths.append(relative);
    }
    paths.sort();
    QByteArray text;
    for (const QString& relative : paths)
        text += ModelChecksum::sha256(root.filePath(relative)).toLatin1() + "  " + relative.toUtf8() + '\n';
    AtomicFile::write(root.filePath(QLatin1String(fileName)), text, {0644, false, 0755});
}

std::optional<ModelFileRecord::Problem> ModelFileRecord::check(const QString& folder,
                                                               const QString& relativePath) {
    const auto digests = readRecord(folder);
    if (!digests) return Problem::unrecorded;
    // The path must be spelled as write() stored it: "a.bin" is found, "./a.bin" counts as
    // unrecorded.
    const auto it = digests->find(relativePath);
    if (it == digests->end()) return Problem::unrecorded;
    const QString path = QDir(folder).filePath(relativePath);
    if (!QFileInfo(path).isFile() || !ModelChecksum::matches(path, it->second)) return Problem::changed;
    return std::nullopt;
}

} // namespace sorvel::mirror
