/*
 * Downloads a model archive and puts its contents in the model folder, turning failures into one
 * error type with a user text and a trace text. Installation takes a lock beside the target,
 * stages the download in the same parent folder, then places the staged item on another thread.
 * The lock and the staged files are released by destructors, so success and failure share one
 * clean-up path.
 */
#include "ParakeetMirror.h"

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

using Error = ParakeetMirror::MirrorError;

Error installFailed(const QString& text) {
    return Error::mirror(mirror::ModelMirrorError::installFailed(text));
}

// Discards the staged files on scope exit, whether placement succeeded, threw, or never began
// because the model role was absent.
struct ParakeetStagingDiscard {
    mirror::StagedModel staged;
    ~ParakeetStagingDiscard() { staged.discard(); }
};

} // namespace

QString Error::userText() const {
    switch (m_case) {
    case Case::transfer: return QStringLiteral("Модель диктовки не скачалась.");
    case Case::notReady: return QStringLiteral("Зеркало пока не отдаёт модель диктовки.");
    case Case::mirror:
        // The dereference relies on the constructors: the one taking a ModelMirrorError sets both
        // this case and m_mirror, and the factories for the other cases leave m_mirror empty.
        switch (m_mirror->kind()) {
        case mirror::ModelMirrorError::Case::checksumMismatch:
        case mirror::ModelMirrorError::Case::archiveBroken: return QStringLiteral("Модель диктовки скачалась повреждённой.");
        case mirror::ModelMirrorError::Case::notEnoughSpace:
            return QStringLiteral("Не хватает места на диске для модели диктовки.");
        default: return QStringLiteral("Зеркало не отдало модель диктовки.");
        }
    }
    return {};
}

QString Error::traceText() const {
    switch (m_case) {
    case Case::transfer: return QStringLiteral("загрузка не удалась: ") + m_text;
    case Case::notReady: return QStringLiteral("в манифесте нет роли model");
    case Case::mirror: return m_mirror->traceDescription();
    }
    return {};
}

QUrl ParakeetMirror::manifestURL(QSettings& defaults) {
    return mirror::ModelMirrorAddress::manifestURL(QLatin1String(model), QLatin1String(manifestOverrideKey), defaults);
}

QUrl ParakeetMirror::manifestURL() {
    return manifestURL(*UserDefaults::standard());
}

QCoro::Task<> ParakeetMirror::install(QString root, mirror::ModelMirrorDownloader downloader,
                                      mirror::ModelMirrorProgress progress) {
    const QFileInfo target(root);
    const QString parent = target.absolutePath();
    if (!QDir().mkpath(parent)) throw installFailed(QStringLiteral("не удалось создать папку ") + parent);
    // Declared outside the try block so that the lock is held through staging and placement, not
    // just while it is being acquired.
    std::unique_ptr<mirror::ModelFolderLock> lock;
    try {
        // For a root named parakeet-tdt-0.6b-v3, the lock is .parakeet-tdt-0.6b-v3.lock in the
        // parent folder, so it stays put when the model folder itself is swapped.
        auto locking =
            mirror::ModelFolderLock::acquire(parent + QStringLiteral("/.") + target.fileName() + QStringLiteral(".lock"));
        lock = co_await std::move(locking);
    } catch (const SorvelError& error) {
        throw installFailed(error.traceText());
    }
    mirror::StagedModel staged;
    try {
        // Staged beside the target: a move across file systems would fail every time.
        auto staging = downloader.stage(manifestURL(), QLatin1String(model), QSet<QString>{QStringLiteral("model")},
                                        QLatin1String(mirror::ModelMirrorPlatform::current), parent, progress, {});
        staged = co_await std::move(staging);
    } catch (const mirror::ModelMirrorError& error) {
        // Handlers are tried in order, so this one comes first to keep the mirror's own kind, from
        // which userText() picks its message.
        throw Error::mirror(error);
    } catch (const SorvelError& error) {
        throw Error::transfer(error.traceText());
    } catch (const std::exception& error) {
        throw Error::transfer(QString::fromUtf8(error.what()));
    }
    // Destroyed before lock, as locals go in reverse order of declaration, so the staged files are
    // discarded while the lock is still held.
    const ParakeetStagingDiscard discard{staged};
    const auto item = staged[QStringLiteral("model")];
    if (!item) throw Error::notReady();
    // The item and root are captured by value, and the file work runs away from the caller's
    // thread.
    auto placing = async::offThread([item = *item, root] {
        try {
            mirror::ModelFolderPlacement::place(item, root);
        } catch (const SorvelError& error) {
            throw installFailed(error.traceText());
        }
    });
    co_await std::move(placing);
}

} // namespace sorvel::whisper
