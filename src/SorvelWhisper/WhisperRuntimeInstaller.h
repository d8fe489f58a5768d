#pragma once

#include "WhisperRuntimeConfiguration.h"

#include <functional>

namespace sorvel::whisper {

struct WhisperMirrorInstall {
    QString modelDirectoryPath;
    QString tokenizerDirectoryPath;

    friend bool operator==(const WhisperMirrorInstall&, const WhisperMirrorInstall&) = default;
};

// Moves extracted model and tokenizer folders into the models root in stages, with backups,
// an install marker while it runs, a link for the configured model folder, and roll-back.
namespace WhisperRuntimeInstaller {

enum class Phase { markerWritten, modelFolderInstalled, tokenizerFolderInstalled, modelLinkInstalled };

struct Hooks {
    std::function<void(Phase)> didReach = [](Phase) {};
    // True: a failed install skips its roll-back, leaving the disk as a killed install would.
    std::function<bool()> failRollback = [] { return false; };
};

QString defaultCanonicalModelDirectoryPath(const WhisperRuntimeConfiguration& configuration);
QString installMarkerPath(const WhisperRuntimeConfiguration& configuration);

// Returns the configured model folder. The extracted folders are moved when they lie on the
// same file system as their destinations (they are staged beside them), copied otherwise.
QString installDownloadedRuntime(const WhisperMirrorInstall& extracted,
                                 const WhisperRuntimeConfiguration& configuration, const Hooks& hooks = {});

} // namespace WhisperRuntimeInstaller
} // namespace sorvel::whisper
