/*
 * Runs one model install as a coroutine: it creates the parent folder, waits for the lock, stages
 * the download, checks the result and hands the file work to another thread. Each step relies on
 * the one before it, and the install folder is not touched until the last. Local objects do the
 * cleanup, so their order of declaration matters.
 */
#include "SpeakerModelInstall.h"

#include "SorvelModelMirror/ModelArchiveDownload.h"
#include "SorvelModelMirror/ModelFileRecord.h"
#include "SorvelModelMirror/ModelFolderLock.h"
#include "SorvelModelMirror/ModelFolderPlacement.h"
#include "SorvelModelMirror/ModelMirrorAddress.h"
#include "SorvelModelMirror/ModelMirrorPlatform.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

namespace sorvel::whisper {
namespace {

using Failure = SpeakerModelInstall::Failure;

// Discards the staging folder however the install ends.
struct StagingDiscard {
    mirror::StagedModel staged;
    ~StagingDiscard() { staged.discard(); }
};

// The digests are recorded while the folder is still in staging, so a failure to write them leaves
// the existing install untouched. Errors from either step become a placement failure.
void placeVerified(const QString& item, const QString& installFolder) {
    try {
        mirror::ModelFileRecord::write(item);
        mirror::ModelFolderPlacement::place(item, installFolder);
    } catch (const SorvelError& error) {
        throw Failure(Failure::Kind::placement, error.traceText());
    }
}

} // namespace

// The arguments are taken by value because the coroutine can resume after the caller's own objects
// are gone.
QCoro::Task<> SpeakerModelInstall::install(Request request, mirror::ModelMirrorDownloader downloader,
                                           mirror::ModelMirrorProgress progress, std::stop_token stop) {
    // For "/models/voice" the parent is "/models" and the lock file "/models/.voice.lock". The
    // path must not end in a slash, or fileName() would be empty.
    const QFileInfo target(request.installFolder);
    const QString parent = target.absolutePath();
    if (!QDir().mkpath(parent))
        throw Failure(Failure::Kind::placement,
                      QStringLiteral("Не удалось создать папку ") + parent + QLatin1Char('.'));
    // Declared before the staging guard and so destroyed after it: the staging folder is discarded
    // while the lock is still held.
    std::unique_ptr<mirror::ModelFolderLock> lock;
    try {
        auto locking = mirror::ModelFolderLock::acquire(
            parent + QStringLiteral("/.") + target.fileName() + QStringLiteral(".lock"), stop);
        lock = co_await std::move(locking);
    } catch (const ForeignError& error) {
        // A stop while another install holds the lock ends this one as the transfer's cancellation.
        if (mirror::ModelArchiveDownload::isCancelledError(error)) throw;
        throw Failure(Failure::Kind::placement, error.traceText());
    }
    const QUrl manifest = mirror::ModelMirrorAddress::manifestURL(request.model, request.overrideKey,
                                                                  *UserDefaults::standard());
    auto staging =
        downloader.stage(manifest, request.model, QSet<QString>{QStringLiteral("model")},
                         QLatin1String(mirror::ModelMirrorPlatform::current), parent, progress, stop);
    mirror::StagedModel staged = co_await std::move(staging);
    const StagingDiscard discard{staged};
    const auto item = discard.staged[QStringLiteral("model")];
    // The guard already exists here, so both refusals also discard the staging folder.
    if (!item) throw Failure(Failure::Kind::noModelItem, {});
    if (auto missing = request.missingFile(*item)) throw Failure(Failure::Kind::incomplete, *missing);
    const QString folder = request.installFolder;
    // The lambda owns copies of both paths. The coroutine stays suspended inside this scope while
    // the work runs, so the staging folder and the lock outlast it.
    auto placing = async::offThread([item = *item, folder] { placeVerified(item, folder); });
    co_await std::move(placing);
}

} // namespace sorvel::whisper
