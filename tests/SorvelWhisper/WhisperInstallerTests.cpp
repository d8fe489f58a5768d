/*
 * Runs the installer on real folders and reads the outcome back from disk and through the
 * verifier. Each install takes a new copy of the fixture, and hooks throw at a chosen phase to
 * force a rollback or cut it short. A finished install has the model in a canonical folder, a link
 * to it at the configured path, the tokenizer in a folder of its own and no marker file. The
 * validate functions return an optional error, so EXPECT_FALSE on them means valid.
 */
#include "SorvelWhisper/WhisperRuntimeInstaller.h"
#include "SorvelWhisper/WhisperRuntimeVerifier.h"
#include "WhisperFixture.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::whisper;
using namespace sorvel::test;

namespace {

// A type of its own, so EXPECT_THROW tells the hook's exception from the installer's errors; the
// installer has to pass it on unchanged.
struct Failure : std::runtime_error {
    Failure()
        : std::runtime_error("hook failure") {}
};

class WhisperInstallerTest : public HomeTest {
protected:
    // Must stay above root and canonical, which are computed from it: members are initialised in
    // the order of declaration.
    WhisperRuntimeConfiguration configuration =
        testConfiguration(QUrl("https://unused.example/manifest.json"));
    QString root = configuration.modelStorageRootPath;
    QString canonical = WhisperRuntimeInstaller::defaultCanonicalModelDirectoryPath(configuration);

    // Extracted folders beside the root, as the downloader leaves them.
    WhisperMirrorInstall extracted() {
        // A new name for each call, since tests install several times and the fixture copy does
        // not overwrite files.
        const QString base = root + "/.extract-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        copyWhisperFixture(base + "/model/inner", base + "/tokenizer");
        return {base + "/model/inner", base + "/tokenizer"};
    }

    void installWithFailureAt(WhisperRuntimeInstaller::Phase phase, bool skipRollback = false) {
        WhisperRuntimeInstaller::Hooks hooks;
        hooks.didReach = [phase](WhisperRuntimeInstaller::Phase reached) {
            if (reached == phase) throw Failure();
        };
        // When this returns true the rollback is skipped, which leaves the disk as it was at the
        // moment of the failure.
        hooks.failRollback = [skipRollback] { return skipRollback; };
        EXPECT_THROW(WhisperRuntimeInstaller::installDownloadedRuntime(extracted(), configuration, hooks),
                     Failure);
    }

    QStringList hiddenLeftovers(const QString& folder) const {
        // The listing is not recursive, so callers ask about each parent folder in turn. Hidden
        // brings in dot names, and System brings in links whose target is gone.
        return QDir(folder).entryList({"*.stage", "*.backup"},
                                      QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    bool present(const QString& path) const {
        // exists() follows links and is false for a dangling one, so the link itself is checked as
        // well.
        return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
    }
    QString marker() const { return root + "/.whisper-runtime-installing"; }
};

} // namespace

TEST_F(WhisperInstallerTest, SuccessfulInstallLinksTheModelFolder) {
    // The returned path is that of the link, not of the canonical folder behind it.
    EXPECT_EQ(WhisperRuntimeInstaller::installDownloadedRuntime(extracted(), configuration),
              configuration.modelDirectoryPath);
    EXPECT_TRUE(QFileInfo(configuration.modelDirectoryPath).isSymLink());
    EXPECT_EQ(QFileInfo(configuration.modelDirectoryPath).symLinkTarget(), canonical);
    EXPECT_FALSE(QFileInfo(configuration.tokenizerDirectoryPath).isSymLink());
    EXPECT_FALSE(present(marker()));
    EXPECT_TRUE(hiddenLeftovers(root).isEmpty());
    EXPECT_TRUE(hiddenLeftovers(QFileInfo(canonical).path()).isEmpty());
    EXPECT_TRUE(hiddenLeftovers(QFileInfo(configuration.tokenizerDirectoryPath).path()).isEmpty());
    EXPECT_FALSE(WhisperRuntimeVerifier::validateRuntime(configuration.modelDirectoryPath, configuration));
    // A second install over the first replaces it and still leaves no backups.
    WhisperRuntimeInstaller::installDownloadedRuntime(extracted(), configuration);
    EXPECT_TRUE(hiddenLeftovers(QFileInfo(canonical).path()).isEmpty());
}

TEST_F(WhisperInstallerTest, FailedFirstInstallRemovesEverything) {
    installWithFailureAt(WhisperRuntimeInstaller::Phase::modelLinkInstalled);
    // Nothing was installed before, so the rollback has nothing to restore and must leave no part
    // behind, not even a dangling link.
    EXPECT_FALSE(present(configuration.modelDirectoryPath));
    EXPECT_FALSE(present(configuration.tokenizerDirectoryPath));
    EXPECT_FALSE(present(canonical));
    EXPECT_FALSE(present(marker()));
}

TEST_F(WhisperInstallerTest, FailedInstallOverAValidRuntimeRestoresIt) {
    WhisperRuntimeInstaller::installDownloadedRuntime(extracted(), configuration);
    // The fixture has no such file, so finding it afterwards proves that the old folder came back.
    // A valid runtime alone could also be the new one.
    QFile sentinel(configuration.tokenizerDirectoryPath + "/old.txt");
    ASSERT_TRUE(sentinel.open(QIODevice::WriteOnly));
    sentinel.close();
    installWithFailureAt(WhisperRuntimeInstaller::Phase::tokenizerFolderInstalled);
    EXPECT_TRUE(QFileInfo::exists(configuration.tokenizerDirectoryPath + "/old.txt"));
    EXPECT_FALSE(WhisperRuntimeVerifier::validateRuntime(configuration.modelDirectoryPath, configuration));
    EXPECT_FALSE(present(marker()));
}

TEST_F(WhisperInstallerTest, SkippedRollbackLeavesTheMarkerUntilTheNextInstall) {
    WhisperRuntimeInstaller::installDownloadedRuntime(extracted(), configuration);
    installWithFailureAt(WhisperRuntimeInstaller::Phase::modelFolderInstalled, true);
    EXPECT_EQ(readFile(marker()), "installing");
    // One leftover stays beside the canonical folder because no rollback ran to clear it away.
    EXPECT_EQ(hiddenLeftovers(QFileInfo(canonical).path()).size(), 1);
    EXPECT_EQ(
        WhisperRuntimeVerifier::validateRuntime(configuration.modelDirectoryPath, configuration),
        WhisperError::modelInvalid(configuration.model, "A previous model installation did not finish."));
    // The marker must not block a new install, which is the way out of this state.
    WhisperRuntimeInstaller::installDownloadedRuntime(extracted(), configuration);
    EXPECT_FALSE(present(marker()));
    EXPECT_FALSE(WhisperRuntimeVerifier::validateRuntime(configuration.modelDirectoryPath, configuration));
}

TEST_F(WhisperInstallerTest, ModelFolderRulesForSherpaFiles) {
    const QString m = configuration.model;
    auto folder = [&](const QString& name, const QStringList& files) {
        const QString path = root + "/check/" + name;
        QDir().mkpath(path);
        for (const QString& file : files) {
            // The files are left empty: these checks go by file names, not by contents.
            QFile f(path + "/" + file);
            f.open(QIODevice::WriteOnly);
        }
        return path;
    };
    // A name must match from its first character to its last: the hidden .encoder.onnx does not
    // count as an encoder, nor decoder.onnx.bak as a decoder.
    const struct {
        QStringList files;
        std::optional<QString> reason;
    } cases[] = {
        {{"encoder.onnx", "decoder.onnx", "tokens.txt"}, std::nullopt},
        {{"encoder.int8.onnx", "decoder.int8.onnx", "tokens.txt"}, std::nullopt},
        {{"decoder.onnx", "tokens.txt"}, "Missing encoder ONNX artifact."},
        {{".encoder.onnx", "decoder.onnx", "tokens.txt"}, "Missing encoder ONNX artifact."},
        {{"encoder.onnx", "decoder.onnx.bak", "tokens.txt"}, "Missing decoder ONNX artifact."},
        {{"encoder.onnx", "decoder.onnx"}, "Missing tokens.txt artifact."},
    };
    // Runs on through both tables, giving folders 0 to 5 here and 6 to 8 below. A number used
    // twice would mix the files of two cases, as the folders are not emptied.
    int i = 0;
    for (const auto& c : cases) {
        const auto result = WhisperRuntimeVerifier::validateModelDirectory(
            folder(QString::number(i++), c.files), configuration);
        if (c.reason)
            EXPECT_EQ(result, WhisperError::modelInvalid(m, *c.reason)) << c.files.join(",").toStdString();
        else
            EXPECT_FALSE(result) << c.files.join(",").toStdString();
    }
    EXPECT_EQ(WhisperRuntimeVerifier::validateModelDirectory(root + "/none", configuration),
              WhisperError::modelMissing(m, root + "/none"));

    // The files loaded: int8 weights first, then the plain names, then other variants.
    const struct {
        QStringList files;
        const char* encoder;
        const char* decoder;
    } choices[] = {
        {{"encoder.onnx", "encoder.int8.onnx", "decoder.int8.onnx", "decoder.onnx", "tokens.txt"},
         "encoder.int8.onnx",
         "decoder.int8.onnx"},
        {{"encoder.int8.onnx", "decoder.onnx", "tokens.txt"}, "encoder.int8.onnx", "decoder.onnx"},
        {{"encoder.a.onnx", "encoder.onnx", "decoder.fp16.onnx", "tokens.txt"},
         "encoder.onnx",
         "decoder.fp16.onnx"},
    };
    for (const auto& c : choices) {
        const QString path = folder(QString::number(i++), c.files);
        // Encoder and decoder are chosen separately, so an int8 encoder can go with a plain
        // decoder. In the last row encoder.onnx wins although encoder.a.onnx sorts before it, and
        // decoder.fp16.onnx is taken for want of a better one.
        const auto files = WhisperRuntimeVerifier::modelFiles(path);
        EXPECT_EQ(QFileInfo(files.encoder).fileName(), c.encoder) << c.files.join(",").toStdString();
        EXPECT_EQ(QFileInfo(files.decoder).fileName(), c.decoder) << c.files.join(",").toStdString();
        EXPECT_EQ(QFileInfo(files.tokens).fileName(), "tokens.txt");
    }

    // The search has to go down two levels, from wrap to wrap/a/b.
    const QString nested = folder("wrap/a/b", {"encoder.onnx", "decoder.onnx", "tokens.txt"});
    EXPECT_EQ(WhisperRuntimeVerifier::findModelDirectory(root + "/check/wrap", configuration), nested);
    try {
        WhisperRuntimeVerifier::findModelDirectory(folder("empty", {"readme"}), configuration);
        ADD_FAILURE();
    } catch (const WhisperError& error) {
        EXPECT_EQ(error, WhisperError::modelVerificationFailed(
                             m, "Extracted archive does not contain required sherpa-onnx artifacts."));
    }
    // Folder 0 is the first case above: a valid model folder, but without a tokenizer.json.
    EXPECT_EQ(WhisperRuntimeVerifier::validateTokenizerDirectory(root + "/check/0", configuration),
              WhisperError::modelInvalid(m, "Missing tokenizer.json at " + root + "/check/0."));
}

TEST_F(WhisperInstallerTest, MissingBackupStopsTheRollbackAndKeepsTheMarker) {
    WhisperRuntimeInstaller::installDownloadedRuntime(extracted(), configuration);
    WhisperRuntimeInstaller::Hooks hooks;
    const QString canonicalParent = QFileInfo(canonical).path();
    hooks.didReach = [&](WhisperRuntimeInstaller::Phase phase) {
        // By this phase the earlier model folder has been set aside as a backup. Deleting it now
        // leaves the rollback nothing to put back.
        if (phase != WhisperRuntimeInstaller::Phase::tokenizerFolderInstalled) return;
        for (const QString& backup : QDir(canonicalParent).entryList({"*.backup"}, QDir::Dirs | QDir::Hidden))
            QDir(canonicalParent + "/" + backup).removeRecursively();
        throw Failure();
    };
    EXPECT_THROW(WhisperRuntimeInstaller::installDownloadedRuntime(extracted(), configuration, hooks),
                 Failure);
    // The marker stays because the old runtime could not be restored, so the unfinished state
    // remains visible to the verifier. The new model folder is gone as well, not left in the old
    // one's place.
    EXPECT_TRUE(present(marker()));
    EXPECT_FALSE(present(canonical));
}
