/*
 * Picks a Whisper model's files by fixed names from one or more folders and lists them as archive
 * entries. The names are matched against the disk, so the model archive holds whatever variants
 * are present, while the tokenizer entry is listed without looking.
 */
#include "WhisperArchives.h"

#include <QFileInfo>
#include <QStringList>

namespace sorvel::doubles::WhisperArchives {
namespace {

const QStringList engineFiles{QStringLiteral("encoder.onnx"),      QStringLiteral("encoder.weights"),
                              QStringLiteral("decoder.onnx"),      QStringLiteral("decoder.weights"),
                              QStringLiteral("encoder.int8.onnx"), QStringLiteral("decoder.int8.onnx"),
                              QStringLiteral("decoder-steps.onnx"), QStringLiteral("decoder-steps.weights"),
                              QStringLiteral("decoder-steps.int8.onnx"), QStringLiteral("decoder-calls.onnx"),
                              QStringLiteral("tokens.txt")};

bool has(const QString& folder, const char* name) {
    return QFileInfo(folder + QLatin1Char('/') + QLatin1String(name)).isFile();
}

} // namespace

std::vector<ZipEntry> modelEntries(const QStringList& folders, const QString& topFolder) {
    std::vector<ZipEntry> entries;
    QStringList taken;
    for (const QString& folder : folders)
        for (const QString& name : engineFiles) {
            const QString path = folder + QLatin1Char('/') + name;
            // The first folder that has a name supplies it: if two folders both hold tokens.txt,
            // the earlier one's is used. This keeps a name from appearing twice in the archive.
            // Files found in no folder are skipped silently.
            if (taken.contains(name) || !QFileInfo(path).isFile()) continue;
            taken.append(name);
            entries.push_back({topFolder + QLatin1Char('/') + name, {}, {}, path});
        }
    return entries;
}

std::vector<ZipEntry> tokenizerEntries(const QString& folder) {
    return {{QStringLiteral("tokenizer.json"), {}, {}, folder + QStringLiteral("/tokenizer.json")}};
}

// The encoder and decoder must be of the same kind: an fp32 encoder beside an int8 decoder does
// not count. External weights files are not checked.
bool isModelFolder(const QString& folder) {
    const bool fp32 = has(folder, "encoder.onnx") && has(folder, "decoder.onnx");
    const bool int8 = has(folder, "encoder.int8.onnx") && has(folder, "decoder.int8.onnx");
    return (fp32 || int8) && has(folder, "tokens.txt") && has(folder, "tokenizer.json");
}

} // namespace sorvel::doubles::WhisperArchives
