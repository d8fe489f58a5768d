/*
 * Decides whether folders hold a usable model or tokenizer, and finds such folders inside an
 * extracted archive. The checks go by file names and return an error value, or nothing when the
 * folder passes; the searches apply the same checks to a root and the folders below it, and throw
 * when none passes. The same name lookup serves validation and modelFiles, so a file that
 * satisfied the check is also the one chosen for loading.
 */
#include "WhisperRuntimeVerifier.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

namespace sorvel::whisper {
namespace {

// Describes one required file: its base name, its extension and the message used when no file
// fits.
struct Artifact {
    const char* name;
    const char* extension;
    const char* missing;
    // The variant loaded before the plain file when both are there.
    const char* preferred;
};

// int8 weights decode faster in half the memory, so a folder that has them uses them.
constexpr Artifact artifacts[] = {
    {"encoder", ".onnx", "Missing encoder ONNX artifact.", "int8"},
    {"decoder", ".onnx", "Missing decoder ONNX artifact.", "int8"},
    {"tokens", ".txt", "Missing tokens.txt artifact.", nullptr},
};

// Tries the preferred variant, then the plain name, then any other variant. A folder with
// encoder.int8.onnx and encoder.onnx gives the first; one with just encoder.fp16.onnx still gives
// that.
std::optional<QString> find(const QStringList& names, const Artifact& artifact) {
    const QString prefix = QLatin1String(artifact.name) + QLatin1Char('.');
    // Dropping the dot from "encoder." and adding ".onnx" gives "encoder.onnx".
    const QString exact = prefix.chopped(1) + QLatin1String(artifact.extension);
    if (artifact.preferred) {
        const QString preferred =
            prefix + QLatin1String(artifact.preferred) + QLatin1String(artifact.extension);
        if (names.contains(preferred)) return preferred;
    }
    if (names.contains(exact)) return exact;
    // The prefix ends in a dot, so decoder-steps.onnx is never taken for a decoder. With several
    // candidates the first in list order wins, and visibleNames sorts by name.
    for (const QString& name : names)
        if (name.startsWith(prefix) && name.endsWith(QLatin1String(artifact.extension)) &&
            name.size() > exact.size())
            return name;
    return std::nullopt;
}

QStringList visibleNames(const QString& path) {
    QStringList names =
        QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    return names;
}

// Depth first below root, hidden entries skipped, folders only.
std::optional<QString> walk(const QString& root, const std::function<bool(const QString&)>& accepts) {
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Each folder is tested before its contents, so the outermost match on a branch wins.
        if (accepts(entry.filePath())) return entry.filePath();
        // A linked folder may be accepted itself but is not entered, which keeps a link to a
        // parent from causing endless recursion.
        if (!entry.isSymLink())
            if (auto found = walk(entry.filePath(), accepts)) return found;
    }
    return std::nullopt;
}

QString find(const QString& root, const WhisperRuntimeConfiguration& configuration,
             const std::function<std::optional<WhisperError>(const QString&)>& validate,
             const char* unreadable, const char* nothing) {
    // The root comes first, so an archive works with or without an enclosing top folder.
    if (!validate(root)) return root;
    const QFileInfo info(root);
    if (!info.isDir() || !info.isReadable())
        throw WhisperError::modelVerificationFailed(configuration.model, QLatin1String(unreadable));
    if (auto found = walk(root, [&](const QString& path) { return !validate(path); })) return *found;
    throw WhisperError::modelVerificationFailed(configuration.model, QLatin1String(nothing));
}

} // namespace

std::optional<WhisperError>
WhisperRuntimeVerifier::validateModelDirectory(const QString& path,
                                               const WhisperRuntimeConfiguration& configuration) {
    const QFileInfo info(path);
    // Resolves links, since the configured model path may be one. The result is empty when the
    // path or its target does not exist, so a dangling link is reported as a missing model.
    const QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty() || !QFileInfo(resolved).isDir())
        return WhisperError::modelMissing(configuration.model, path);
    if (!QFileInfo(resolved).isReadable())
        return WhisperError::modelInvalid(configuration.model,
                                          QStringLiteral("Could not inspect model directory."));
    const QStringList names = visibleNames(resolved);
    // The first artifact not found decides the message, in table order: encoder, decoder, tokens.
    for (const Artifact& artifact : artifacts)
        if (!find(names, artifact))
            return WhisperError::modelInvalid(configuration.model, QLatin1String(artifact.missing));
    return std::nullopt;
}

std::optional<WhisperError>
WhisperRuntimeVerifier::validateTokenizerDirectory(const QString& path,
                                                   const WhisperRuntimeConfiguration& configuration) {
    // An absent tokenizer folder is reported as modelInvalid, not modelMissing, so the state made
    // from it is ModelInvalid.
    if (!QFileInfo(path).isDir())
        return WhisperError::modelInvalid(
            configuration.model, QStringLiteral("Missing tokenizer directory at ") + path + QLatin1Char('.'));
    if (!QFileInfo::exists(path + QStringLiteral("/tokenizer.json")))
        return WhisperError::modelInvalid(configuration.model, QStringLiteral("Missing tokenizer.json at ") +
                                                                   path + QLatin1Char('.'));
    return std::nullopt;
}

bool WhisperRuntimeVerifier::installMarkerExists(const WhisperRuntimeConfiguration& configuration) {
    const QFileInfo marker(configuration.modelStorageRootPath + QLatin1Char('/') +
                           QLatin1String(installMarkerName));
    // exists() follows links, so the second test is needed to count a dangling link as a marker.
    return marker.exists() || marker.isSymLink();
}

std::optional<WhisperError>
WhisperRuntimeVerifier::validateRuntime(const QString& modelDirectoryPath,
                                        const WhisperRuntimeConfiguration& configuration) {
    // Asked before the folders are looked at, because an interrupted installation can leave
    // folders that pass their own checks but do not belong together.
    if (installMarkerExists(configuration))
        return WhisperError::modelInvalid(configuration.model,
                                          QStringLiteral("A previous model installation did not finish."));
    if (auto error = validateModelDirectory(modelDirectoryPath, configuration)) return error;
    return validateTokenizerDirectory(configuration.tokenizerDirectoryPath, configuration);
}

QString WhisperRuntimeVerifier::findModelDirectory(const QString& root,
                                                   const WhisperRuntimeConfiguration& configuration) {
    return find(
        root, configuration, [&](const QString& path) { return validateModelDirectory(path, configuration); },
        "Could not inspect extracted model archive.",
        "Extracted archive does not contain required sherpa-onnx artifacts.");
}

QString WhisperRuntimeVerifier::findTokenizerDirectory(const QString& root,
                                                       const WhisperRuntimeConfiguration& configuration) {
    return find(
        root, configuration,
        [&](const QString& path) { return validateTokenizerDirectory(path, configuration); },
        "Could not inspect extracted tokenizer archive.",
        "Extracted archive does not contain tokenizer.json.");
}

// Does no validation: an artifact that is not found gives an empty path, so callers have to check
// the folder first.
WhisperRuntimeVerifier::ModelFiles WhisperRuntimeVerifier::modelFiles(const QString& modelDirectoryPath) {
    const QString folder = QFileInfo(modelDirectoryPath).canonicalFilePath();
    const QStringList names = visibleNames(folder);
    auto path = [&](const Artifact& artifact) {
        const auto name = find(names, artifact);
        return name ? folder + QLatin1Char('/') + *name : QString();
    };
    // The indexes depend on the table's order of encoder, decoder and tokens.
    ModelFiles files{path(artifacts[0]), path(artifacts[1]), path(artifacts[2]), {}, {}};
    const QString decoder = QFileInfo(files.decoder).fileName();
    // The steps file has to match the chosen decoder: decoder.int8.onnx goes with
    // decoder-steps.int8.onnx. Any other decoder variant gets no steps file.
    const QString steps = decoder == QLatin1String("decoder.int8.onnx") ? QStringLiteral("decoder-steps.int8.onnx")
                          : decoder == QLatin1String("decoder.onnx")    ? QStringLiteral("decoder-steps.onnx")
                                                                        : QString();
    const QString calls = QStringLiteral("decoder-calls.onnx");
    // The two optional files are used together or not at all; if either is absent, both paths stay
    // empty.
    if (!steps.isEmpty() && names.contains(steps) && names.contains(calls)) {
        files.steps = folder + QLatin1Char('/') + steps;
        files.calls = folder + QLatin1Char('/') + calls;
    }
    return files;
}

} // namespace sorvel::whisper
