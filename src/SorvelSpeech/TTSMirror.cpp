/*
 * Locates the voice folder on disk, checks that it is complete, and installs it from the mirror or
 * from an earlier location. An install takes a lock beside the target, stages the download, checks
 * the staged files, moves the tokenizer data into the model folder and only then swaps that folder
 * into place. Paths all derive from the runtime configuration through repositoryFolder, and
 * missingFile is the common test of completeness for an installed folder. Failures during these
 * install steps are reported as MirrorError, which keeps a short text for the reader apart from a
 * detailed one for the trace.
 */
#include "TTSMirror.h"

#include "SorvelModelMirror/ModelFolderLock.h"
#include "SorvelModelMirror/ModelFolderPlacement.h"
#include "SorvelModelMirror/ModelMirrorAddress.h"
#include "SorvelModelMirror/ModelMirrorPlatform.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace sorvel::speech {
namespace {

using Error = TTSMirror::MirrorError;

// Discards the staged files on leaving the scope, whether by return or by exception.
struct StagingDiscard {
    mirror::StagedModel staged;
    ~StagingDiscard() { staged.discard(); }
};

QString joined(const QString& folder, const QString& name) {
    return QDir(folder).filePath(name);
}

// The staged tokenizer: the archive's espeak-ng-data folder, unwrapped by the mirror client or not.
QString stagedData(const QString& tokenizerFolder) {
    const QString inner = joined(tokenizerFolder, QLatin1String(TTSMirror::dataFolder));
    // When the inner folder is absent, the outer one is taken as the data itself; hasData then
    // tells whether that holds.
    return QFileInfo(inner).isDir() ? inner : tokenizerFolder;
}

// Expects the files directly in the folder, unlike missingFile, which looks for them under
// dataFolder.
bool hasData(const QString& folder) {
    for (const char* name : TTSMirror::dataFiles)
        if (!QFileInfo(joined(folder, QLatin1String(name))).isFile()) return false;
    return true;
}

// The staged tokenizer goes into the staged model folder, which then takes the installed
// folder's place in one swap; the old install ends at the staged path, for the discard.
void assembleAndPlace(const QString& modelFolder, const QString& data, const QString& target) {
    const QString inside = joined(modelFolder, QLatin1String(TTSMirror::dataFolder));
    // A rename cannot replace a folder that has something in it, so data that came with the model
    // is removed first.
    if (QFileInfo::exists(inside) && !QDir(inside).removeRecursively())
        throw Error::mirror(mirror::ModelMirrorError::installFailed(QStringLiteral("не удалось убрать ") + inside));
    if (::rename(QFile::encodeName(data).constData(), QFile::encodeName(inside).constData()) != 0)
        throw Error::mirror(mirror::ModelMirrorError::installFailed(ForeignError::fromErrno(errno).userText()));
    try {
        // Last on purpose: the steps above change staged folders only, so a failure there leaves
        // the installed voice as it was.
        mirror::ModelFolderPlacement::place(modelFolder, target);
    } catch (const SorvelError& error) {
        throw Error::mirror(mirror::ModelMirrorError::installFailed(error.traceText()));
    }
}

} // namespace

// Both incomplete cases read the same to the user; traceDescription tells them apart. Mirror
// failures without a sentence of their own fall to the general one.
QString Error::userText() const {
    switch (m_case) {
    case Case::incompleteModel:
    case Case::incompleteTokenizer: return QStringLiteral("Голосовая модель приехала не целиком.");
    case Case::notReady: return QStringLiteral("Зеркало пока не отдаёт голосовую модель.");
    case Case::mirror:
        switch (m_mirror->kind()) {
        case mirror::ModelMirrorError::Case::checksumMismatch:
        case mirror::ModelMirrorError::Case::archiveBroken:
            return QStringLiteral("Голосовая модель скачалась повреждённой.");
        case mirror::ModelMirrorError::Case::notEnoughSpace:
            return QStringLiteral("Не хватает места на диске для голосовой модели.");
        default: return QStringLiteral("Зеркало не отдало голосовую модель.");
        }
    }
    return {};
}

QString Error::traceDescription() const {
    switch (m_case) {
    case Case::incompleteModel:
        return QStringLiteral("в архиве нет компонента ") + m_file + QStringLiteral(" нужного варианта");
    case Case::mirror: return m_mirror->traceDescription();
    case Case::notReady: return QStringLiteral("в манифесте нет ролей model и tokenizer");
    case Case::incompleteTokenizer: return QStringLiteral("в архиве нет espeak-ng-data");
    }
    return {};
}

QString TTSMirror::downloadBase(const SpeechRuntimeConfiguration& configuration) {
    if (configuration.downloadBase) return *configuration.downloadBase;
    return joined(storage::SorvelStorage::sharedDirectory(), QStringLiteral("Models"));
}

// With the base "/data/Models" and the repository "owner/name" this gives
// "/data/Models/owner/name".
QString TTSMirror::repositoryFolder(const SpeechRuntimeConfiguration& configuration) {
    return QDir::cleanPath(downloadBase(configuration) + QLatin1Char('/') + configuration.modelRepo);
}

// A configured download base rules out an earlier install, since that location belongs to the
// default setup.
std::optional<QString> TTSMirror::earlierRepositoryFolder(const SpeechRuntimeConfiguration& configuration) {
    if (configuration.downloadBase) return std::nullopt;
    return QDir::cleanPath(storage::Xdg::documents() + QStringLiteral("/huggingface/models/") + configuration.modelRepo);
}

// Moves a complete earlier install to the current location and returns true only if the move
// happened. False covers both nothing to adopt and a failed move, and in either case the earlier
// folder stays where it was.
bool TTSMirror::adoptEarlierInstall(const SpeechRuntimeConfiguration& configuration) {
    const std::optional<QString> earlier = earlierRepositoryFolder(configuration);
    const QString target = repositoryFolder(configuration);
    // missingFile returns a name when something is absent, so a value here means an incomplete
    // install. An existing target is never replaced, whatever it holds.
    if (!earlier || missingFile(*earlier) || QFileInfo::exists(target)) return false;
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) return false;
    // A rename copies nothing, but it fails between file systems.
    if (::rename(QFile::encodeName(*earlier).constData(), QFile::encodeName(target).constData()) != 0) return false;
    // The install's lock file, then each folder the download made, while nothing else is in it.
    const QFileInfo moved(*earlier);
    // The lock file has to go first, or its folder would not be empty and the loop below would
    // stop at once. For "models/owner/name" it is "models/owner/.name.lock".
    QFile::remove(moved.absolutePath() + QStringLiteral("/.") + moved.fileName() + QStringLiteral(".lock"));
    const QString top = QDir::cleanPath(storage::Xdg::documents() + QStringLiteral("/huggingface"));
    // Climbs from the owner folder through "models" to "huggingface". rmdir refuses a folder with
    // content, which ends the climb, and the documents folder no longer matches the prefix.
    for (QString folder = moved.absolutePath(); folder.startsWith(top); folder = QFileInfo(folder).absolutePath())
        if (::rmdir(QFile::encodeName(folder).constData()) != 0) break;
    return true;
}

// Gives the first absent file, relative to the folder, or none when all are there. It tests
// presence only, not content.
std::optional<QString> TTSMirror::missingFile(const QString& folder) {
    for (const char* name : {modelFile, tokensFile})
        if (!QFileInfo(joined(folder, QLatin1String(name))).isFile()) return QLatin1String(name);
    for (const char* name : dataFiles) {
        const QString relative = QLatin1String(dataFolder) + QLatin1Char('/') + QLatin1String(name);
        if (!QFileInfo(joined(folder, relative)).isFile()) return relative;
    }
    return std::nullopt;
}

bool TTSMirror::isOnDisk(const SpeechRuntimeConfiguration& configuration) {
    return !missingFile(repositoryFolder(configuration));
}

// Builds the paths without checking them; isOnDisk answers whether the files exist.
PiperVoiceConfig TTSMirror::libraryConfig(const QString& repositoryFolder) {
    PiperVoiceConfig config;
    config.model = joined(repositoryFolder, QLatin1String(modelFile));
    config.tokens = joined(repositoryFolder, QLatin1String(tokensFile));
    config.dataDirectory = joined(repositoryFolder, QLatin1String(dataFolder));
    return config;
}

// The parameters are taken by value because the coroutine still needs them after it suspends.
// Nothing at the target changes until the final placing step.
QCoro::Task<> TTSMirror::install(QString repositoryFolder, QString downloadBase,
                                 mirror::ModelMirrorDownloader downloader, SpeechModelDelivery::Progress progress) {
    Q_UNUSED(downloadBase);
    const QFileInfo target(repositoryFolder);
    const QString parent = target.absolutePath();
    // The parent must exist before the lock, whose file lies in it, and before staging, which is
    // given the same folder.
    if (!QDir().mkpath(parent))
        throw Error::mirror(mirror::ModelMirrorError::installFailed(QStringLiteral("не удалось создать папку ") + parent));
    // Declared ahead of the staging guard and so destroyed after it: the discard runs while the
    // lock is still held.
    std::unique_ptr<mirror::ModelFolderLock> lock;
    try {
        auto locking =
            mirror::ModelFolderLock::acquire(parent + QStringLiteral("/.") + target.fileName() + QStringLiteral(".lock"));
        lock = co_await std::move(locking);
    } catch (const SorvelError& error) {
        throw Error::mirror(mirror::ModelMirrorError::installFailed(error.traceText()));
    }
    const QUrl manifest = mirror::ModelMirrorAddress::manifestURL(QLatin1String(model),
                                                                  QLatin1String(manifestOverrideKey),
                                                                  *UserDefaults::standard());
    mirror::StagedModel staged;
    try {
        auto staging = downloader.stage(manifest, QLatin1String(model),
                                        QSet<QString>{QStringLiteral("model"), QStringLiteral("tokenizer")},
                                        QLatin1String(mirror::ModelMirrorPlatform::current), parent, progress, {});
        staged = co_await std::move(staging);
    } catch (const mirror::ModelMirrorError& error) {
        throw Error::mirror(error);
    }
    // Set up before the checks below, so that their exceptions also clear the staged files.
    const StagingDiscard discard{staged};
    const auto modelItem = staged[QStringLiteral("model")];
    const auto tokenizerItem = staged[QStringLiteral("tokenizer")];
    // The manifest may lack a role, so both items are tested before being dereferenced.
    if (!modelItem || !tokenizerItem) throw Error::notReady();
    for (const char* name : {modelFile, tokensFile})
        if (!QFileInfo(joined(*modelItem, QLatin1String(name))).isFile())
            throw Error::incompleteModel(QLatin1String(name));
    const QString data = stagedData(*tokenizerItem);
    if (!hasData(data)) throw Error::incompleteTokenizer();
    // The file work runs away from the calling thread on copies of the paths. Awaiting it keeps
    // the guard from discarding the staged folders while they are being moved.
    auto placing = async::offThread(
        [modelFolder = *modelItem, data, repositoryFolder] { assembleAndPlace(modelFolder, data, repositoryFolder); });
    co_await std::move(placing);
}

// The lambda captures nothing and passes its arguments on by move, so the running coroutine does
// not depend on the lambda object staying alive.
SpeechModelDelivery SpeechModelDelivery::live() {
    return {[](QString repositoryFolder, QString downloadBase, Progress progress) -> QCoro::Task<> {
        auto installing = TTSMirror::install(std::move(repositoryFolder), std::move(downloadBase),
                                             mirror::ModelMirrorDownloader::live(TTSMirror::manifestTimeout),
                                             std::move(progress));
        co_await std::move(installing);
    }};
}

} // namespace sorvel::speech
