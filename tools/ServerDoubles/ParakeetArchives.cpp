/*
 * Keeps the model's file names in one ordered list that both the archive entries and the folder
 * check walk, so the two agree on what a complete model is.
 */
#include "ParakeetArchives.h"

#include <QDir>
#include <QFileInfo>

namespace sorvel::doubles {
namespace {

// config.json last: a folder unpacked only in part never counts as complete.
const char* const parakeetFiles[] = {"encoder.onnx", "decoder.onnx", "joiner.onnx", "tokens.txt", "config.json"};

} // namespace

// A missing file is not noticed here; isParakeetFolder tells beforehand whether they are all
// there.
std::vector<ZipEntry> ParakeetArchives::modelEntries(const QString& folder) {
    std::vector<ZipEntry> entries;
    for (const char* name : parakeetFiles)
        entries.push_back({QStringLiteral("parakeet-tdt-0.6b-v3/") + QLatin1String(name), {}, {},
                           QDir(folder).filePath(QLatin1String(name))});
    return entries;
}

bool ParakeetArchives::isParakeetFolder(const QString& folder) {
    for (const char* name : parakeetFiles)
        if (!QFileInfo(QDir(folder).filePath(QLatin1String(name))).isFile()) return false;
    return true;
}

} // namespace sorvel::doubles
