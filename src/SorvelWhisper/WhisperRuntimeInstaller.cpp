/*
 * Swaps a freshly extracted model and tokenizer into place so that a failure can be undone. Both
 * folders are checked, staged beside their destinations and checked again before anything already
 * installed is touched. Then a marker file is written, and the model folder, the tokenizer folder
 * and the model link are replaced in that order, each old item being renamed to a backup. The
 * result is validated through the configured paths, the marker goes, and the backups go last. An
 * exception during the swap restores the replaced items in reverse order.
 */
#include "WhisperRuntimeInstaller.h"

#include "SorvelStorage/AtomicFile.h"
#include "WhisperError.h"
#include "WhisperRuntimeVerifier.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <filesystem>
#include <vector>

namespace sorvel::whisper {
namespace {

namespace fs = std::filesystem;

// Uses Qt's file name encoding, as fromPath does in reverse, so both libraries name the same file.
fs::path toPath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}
QString fromPath(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// Looks at the entry itself without following links, so a dangling link counts as present. An
// entry that can't be examined counts as absent.
bool present(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// A symbolic link is removed as a link and its target is left alone, which matters for the model
// link's slot.
void removeQuietly(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
}

[[noreturn]] void throwFileError(const std::error_code& error, const fs::path& path) {
    throw ForeignError::fromErrno(error.value(), fromPath(path));
}

void move(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error) throwFileError(error, from);
}

// Into a stage beside the destination: a rename on one file system, a copy across them.
void stageFolder(const QString& source, const fs::path& stage) {
    std::error_code error;
    fs::rename(toPath(source), stage, error);
    if (!error) return;
    error.clear();
    // Reached after any failed rename, not just one across file systems. Links inside the folder
    // are copied as links, and the source stays where it was.
    fs::copy(toPath(source), stage, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) throwFileError(error, stage);
}

// One path to be replaced, with the two temporary names used while replacing it. The existed flag
// is filled in just before the commit and tells restore whether an old item has to come back.
struct Slot {
    fs::path destination;
    fs::path stage;
    fs::path backup;
    bool existed = false;
};

Slot slot(const QString& destination, const QString& token) {
    const fs::path path = toPath(destination);
    // With token T, "/r/models/openai/whisper-large-v3" gets the stage
    // "/r/models/openai/.whisper-large-v3.T.stage". Sharing the parent folder lets the later swaps
    // be plain renames.
    const std::string name = path.filename().string();
    return {path, path.parent_path() / ("." + name + "." + token.toStdString() + ".stage"),
            path.parent_path() / ("." + name + "." + token.toStdString() + ".backup")};
}

// Replaces the destination by its stage, keeping the old one as the backup.
void replace(const Slot& s) {
    const bool had = present(s.destination);
    if (had) move(s.destination, s.backup);
    std::error_code error;
    fs::rename(s.stage, s.destination, error);
    // The old item goes back at once, because the caller has not counted this slot as replaced yet
    // and the roll-back will skip it.
    if (error) {
        if (had && present(s.backup)) {
            std::error_code ignored;
            fs::rename(s.backup, s.destination, ignored);
        }
        throwFileError(error, s.stage);
    }
}

// Undoes one completed replace. If nothing existed before, removing the new item is the whole job;
// otherwise the backup is renamed back, and a missing backup is an error that ends the roll-back.
void restore(const Slot& s) {
    removeQuietly(s.destination);
    if (!s.existed) return;
    if (!present(s.backup))
        throw WhisperError::modelVerificationFailed(fromPath(s.destination.filename()),
                                                    QStringLiteral("Runtime backup is missing."));
    move(s.backup, s.destination);
}

// Leaves the install marker out of the check, since commit calls this while its own marker is
// still on disk.
bool runtimeValid(const QString& model, const QString& tokenizer,
                  const WhisperRuntimeConfiguration& configuration) {
    return !WhisperRuntimeVerifier::validateModelDirectory(model, configuration) &&
           !WhisperRuntimeVerifier::validateTokenizerDirectory(tokenizer, configuration);
}

// The state of one installation. The canonical slot is the real model folder, and the link slot is
// the configured model path, which ends up as a symbolic link to it.
struct Install {
    const WhisperRuntimeConfiguration& configuration;
    const WhisperRuntimeInstaller::Hooks& hooks;
    Slot canonical, tokenizer, link;
    fs::path marker;
    bool markerExisted = false;
    // Whether the configured runtime passed validation before the swap; if so, the roll-back must
    // bring it back to passing.
    bool wasValid = false;
    // How many slots were replaced, in the order canonical, tokenizer, link. At 2 the roll-back
    // restores the tokenizer, then the model folder, and leaves the link alone.
    int replaced = 0;

    void rollBack() {
        if (!hooks.failRollback()) {
            const Slot* done[] = {&canonical, &tokenizer, &link};
            bool complete = true;
            for (int i = replaced - 1; i >= 0 && complete; --i) {
                try {
                    restore(*done[i]);
                } catch (...) {
                    complete = false;
                }
            }
            // Having run each restore is not enough: every destination must also be present or
            // absent exactly as it was before the commit.
            complete = complete && present(canonical.destination) == canonical.existed &&
                       present(tokenizer.destination) == tokenizer.existed &&
                       present(link.destination) == link.existed;
            if (complete && wasValid)
                complete = runtimeValid(configuration.modelDirectoryPath,
                                        configuration.tokenizerDirectoryPath, configuration);
            // The marker goes only after a complete roll-back, and only if this run introduced it.
            // Otherwise it stays, and validateRuntime keeps refusing the runtime.
            if (complete && !markerExisted) {
                std::error_code ignored;
                fs::remove(marker, ignored);
            }
        }
        // Stages are dropped whatever the outcome. Backups are not, so an old item that could not
        // be restored is still on disk.
        for (const Slot* s : {&canonical, &tokenizer, &link})
            removeQuietly(s->stage);
    }

    void commit() {
        // Must come before the first rename, so that a process killed half way leaves the marker
        // behind.
        AtomicFile::write(fromPath(marker), QByteArrayLiteral("installing"));
        hooks.didReach(WhisperRuntimeInstaller::Phase::markerWritten);
        replace(canonical);
        // Raised before the hook runs, so an exception thrown by the hook still rolls this slot
        // back.
        replaced = 1;
        hooks.didReach(WhisperRuntimeInstaller::Phase::modelFolderInstalled);
        replace(tokenizer);
        replaced = 2;
        hooks.didReach(WhisperRuntimeInstaller::Phase::tokenizerFolderInstalled);
        std::error_code error;
        // The link is created under the stage name and points at the final model folder, so it can
        // be swapped in by the same rename as the folders.
        fs::create_symlink(canonical.destination, link.stage, error);
        if (error) throwFileError(error, link.stage);
        replace(link);
        replaced = 3;
        hooks.didReach(WhisperRuntimeInstaller::Phase::modelLinkInstalled);
        // Checks the configured paths, so the model is reached through the new link.
        if (!runtimeValid(configuration.modelDirectoryPath, configuration.tokenizerDirectoryPath,
                          configuration))
            throw WhisperError::modelVerificationFailed(
                configuration.model, QStringLiteral("Installed runtime validation failed."));
        // Comes before the backups are deleted: if the marker can't be removed, the exception can
        // still be answered with a full roll-back.
        fs::remove(marker, error);
        if (error) throwFileError(error, marker);
        for (const Slot* s : {&canonical, &tokenizer, &link})
            removeQuietly(s->backup);
    }
};

void createParents(const std::vector<fs::path>& paths) {
    for (const auto& path : paths) {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error) throwFileError(error, path.parent_path());
    }
}

} // namespace

QString WhisperRuntimeInstaller::defaultCanonicalModelDirectoryPath(
    const WhisperRuntimeConfiguration& configuration) {
    // The real folder for turboModel under root "/r" is
    // "/r/models/sor-vel/whisper-coreml/openai_whisper-large-v3-v20240930_turbo".
    return configuration.modelStorageRootPath +
           QStringLiteral("/models/sor-vel/whisper-coreml/openai_whisper-") + configuration.model;
}

QString WhisperRuntimeInstaller::installMarkerPath(const WhisperRuntimeConfiguration& configuration) {
    return configuration.modelStorageRootPath + QLatin1Char('/') +
           QLatin1String(WhisperRuntimeVerifier::installMarkerName);
}

QString WhisperRuntimeInstaller::installDownloadedRuntime(const WhisperMirrorInstall& extracted,
                                                          const WhisperRuntimeConfiguration& configuration,
                                                          const Hooks& hooks) {
    const QString& m = configuration.model;
    // Turns a missing or invalid result into a verification failure for the configured model,
    // keeping its description as the reason.
    auto refuse = [&](const WhisperError& error) {
        throw WhisperError::modelVerificationFailed(m, error.errorDescription());
    };
    if (auto error =
            WhisperRuntimeVerifier::validateModelDirectory(extracted.modelDirectoryPath, configuration))
        refuse(*error);
    if (auto error = WhisperRuntimeVerifier::validateTokenizerDirectory(extracted.tokenizerDirectoryPath,
                                                                        configuration))
        refuse(*error);

    // One fresh token names all the stages and backups of this run, which keeps them apart from
    // leftovers of an earlier one.
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Install install{configuration,
                    hooks,
                    slot(defaultCanonicalModelDirectoryPath(configuration), token),
                    slot(configuration.tokenizerDirectoryPath, token),
                    slot(configuration.modelDirectoryPath, token),
                    toPath(installMarkerPath(configuration))};
    // The stages lie beside the destinations, so the parent folders have to exist before staging
    // starts.
    createParents({install.canonical.destination, install.tokenizer.destination, install.link.destination});
    stageFolder(extracted.modelDirectoryPath, install.canonical.stage);
    try {
        stageFolder(extracted.tokenizerDirectoryPath, install.tokenizer.stage);
    } catch (...) {
        removeQuietly(install.canonical.stage);
        throw;
    }
    // Catches a move or copy that lost files while the installed runtime is still untouched, so
    // only the stages need clearing.
    if (!runtimeValid(fromPath(install.canonical.stage), fromPath(install.tokenizer.stage), configuration)) {
        removeQuietly(install.canonical.stage);
        removeQuietly(install.tokenizer.stage);
        throw WhisperError::modelVerificationFailed(m, QStringLiteral("Staged runtime validation failed."));
    }
    // Record the state the roll-back has to reproduce; this has to happen before commit changes
    // anything.
    for (Slot* s : {&install.canonical, &install.tokenizer, &install.link})
        s->existed = present(s->destination);
    AtomicFile::sweep(fromPath(install.marker));
    install.markerExisted = present(install.marker);
    install.wasValid =
        runtimeValid(configuration.modelDirectoryPath, configuration.tokenizerDirectoryPath, configuration);
    try {
        install.commit();
    } catch (...) {
        // A failed restore is swallowed inside rollBack, so the caller receives the error that
        // stopped the installation.
        install.rollBack();
        throw;
    }
    return configuration.modelDirectoryPath;
}

} // namespace sorvel::whisper
