// The model files of the local model: a remembered copy, a proven one, or a download.

#include "SorvelModelMirror/ModelFolderLock.h"
#include "SorvelModelMirror/ModelMirrorPlatform.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/LocalModel/LocalModel.h"
#include "SorvelProto/LocalModel/VerifiedModelFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cstdio>

namespace sorvel::proto {
namespace {

// Journal lines carry the first 160 characters of an error's description.
QString cut(std::exception_ptr error) {
    return Graphemes::prefix(describe(error), 160);
}

QString lineOf(const QString& text) {
    return QStringLiteral("своя модель: ") + text;
}

// Staging folders of downloads that ended with their process; only ever called under the lock.
void removeStaleStaging(const QString& folder) {
    // The Hidden flag is needed because the folder names begin with a dot, and NoSymLinks keeps
    // symbolic links out of the list.
    const QFileInfoList stale = QDir(folder).entryInfoList({QStringLiteral(".sorvel-model-mirror-*")},
                                                           QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : stale)
        QDir(entry.absoluteFilePath()).removeRecursively();
}

} // namespace

// Only tells observers of the phase. It does not end the operation, so each caller still throws
// Failure::noModel itself.
void LocalModel::failFiles(const QString& reason) {
    setPhase(Phase::failed(reason));
}

// The first place is both the first one looked at and the target of a download, so modelPlaces()
// must not return an empty list.
QCoro::Task<QString> LocalModel::modelReady() {
    return ready(QStringLiteral("model"), modelPlaces(), modelPlaces().first());
}

QCoro::Task<QString> LocalModel::visionReady() {
    return ready(QStringLiteral("vision"), visionPlaces(), visionPlaces().first());
}

// Tries the cheapest proof first: a remembered size and time, then a full hash of each copy on
// disk, and a download only when no copy passes. The arguments are taken by value because the
// coroutine outlives the temporaries its callers pass in.
QCoro::Task<QString> LocalModel::ready(QString role, QStringList places, QString target) {
    // This object may be destroyed while a co_await is suspended, so after each one self is
    // checked before members are touched.
    QPointer<LocalModel> self(this);
    const VerifiedModelFiles verified(modelsFolder());
    // Without the network when a place is remembered; against the mirror's digest once known.
    const std::optional<QString> known = m_mirror.knownDigest(role);
    // The first remembered place wins. While the manifest has not been loaded, known is empty, and
    // size and time alone decide.
    for (const QString& place : places)
        if (verified.isRemembered(place, known)) co_return place;

    mirror::ModelManifest::ResolvedFile entry;
    try {
        auto expecting = m_mirror.expected(role, m_environment.downloader, m_environment.manifestURL());
        entry = co_await expecting;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self) {
            failFiles(QStringLiteral("описание модели не пришло"));
            Trace::write(Trace::Kind::failure, lineOf(QStringLiteral("манифест не пришёл - ") + cut(error)));
        }
        // The mirror's own error goes no further than the journal. Callers get noModel whether or
        // not this object is still alive.
        throw Failure::noModel();
    }
    if (!self) throw Failure::noModel();

    for (const QString& place : places) {
        if (!QFileInfo(place).isFile()) continue;
        // verified is a local of this coroutine, so it stays valid while the hashing is awaited,
        // even if the model object goes away.
        auto verifying = verified.verify(place, entry.sha256());
        const bool proven = co_await verifying;
        if (!self) throw Failure::noModel();
        if (proven) co_return place;
        Trace::write(Trace::Kind::state, lineOf(QStringLiteral("копия ") + QFileInfo(place).fileName() +
                                                QStringLiteral(" не совпала с контрольной суммой")));
        // Only the mark is dropped and the file stays on disk. If it lies at the target, a later
        // download renames the new file over it.
        verified.forget(place);
    }
    auto downloading = download(role, target, entry.sha256());
    co_return co_await downloading;
}

// Runs as lock, second look at the cache, staging, rename, remember. The lock variable stays in
// scope to the end, so the last steps also happen while it is held.
QCoro::Task<QString> LocalModel::download(QString role, QString target, QString sha256) {
    QPointer<LocalModel> self(this);
    setPhase(Phase::downloading(0));
    Trace::write(Trace::Kind::action, lineOf(QStringLiteral("качаю ") + QFileInfo(target).fileName() +
                                             QStringLiteral(" с зеркала")));
    const QString folder = QFileInfo(target).absolutePath();
    const VerifiedModelFiles verified(modelsFolder());

    // One download into the shared folder at a time, across both flavours.
    std::unique_ptr<mirror::ModelFolderLock> lock;
    try {
        auto locking = mirror::ModelFolderLock::acquire(folder + QStringLiteral("/.download.lock"));
        lock = co_await locking;
    } catch (...) {
        if (self) failFiles(QStringLiteral("модель не удалось положить"));
        throw Failure::noModel();
    }
    if (!self) throw Failure::noModel();
    // The other flavour may have put the file in place while we waited.
    if (verified.isRemembered(target, sha256)) co_return target;
    // With the lock held no other download is staging into this folder, so what matches the
    // pattern is left over and can go. Before the lock, this could delete the files of a download
    // still running.
    removeStaleStaging(folder);

    const auto progress = [self](std::optional<double> fraction) {
        // A report without a fraction is skipped, so observers keep the last known share.
        if (!fraction) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, value = *fraction] {
                // The call is queued and may run after the phase has moved on. Without this check
                // a late report would turn a failed phase back into downloading.
                if (self && self->m_phase.is(Phase::Case::downloading))
                    self->setPhase(Phase::downloading(value));
            },
            Qt::QueuedConnection);
    };
    mirror::StagedModel staged;
    try {
        // Staging goes into the target's own folder because the rename below works only within one
        // file system. The set holds a single role, so a request for the model does not also ask
        // for the vision file.
        auto staging = m_environment.downloader.stage(
            m_environment.manifestURL(), QLatin1String(LocalModelMirror::model), QSet<QString>{role},
            QLatin1String(mirror::ModelMirrorPlatform::current), folder, progress, {});
        staged = co_await staging;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self) {
            failFiles(QStringLiteral("модель не скачалась"));
            Trace::write(Trace::Kind::failure, lineOf(QStringLiteral("зеркало не отдало ") + role +
                                                      QStringLiteral(" - ") + cut(error)));
        }
        throw Failure::noModel();
    }
    if (!self) {
        staged.discard();
        throw Failure::noModel();
    }
    // The staged path for the role. Without one there is nothing to rename, so this ends like a
    // failed download.
    const std::optional<QString> item = staged[role];
    if (!item) {
        failFiles(QStringLiteral("модель не скачалась"));
        staged.discard();
        throw Failure::noModel();
    }
    // A rename over the old file: a server of the other flavour that has it open keeps its copy.
    if (!QDir().mkpath(folder) ||
        std::rename(QFile::encodeName(*item).constData(), QFile::encodeName(target).constData()) != 0) {
        failFiles(QStringLiteral("модель не удалось положить"));
        staged.discard();
        throw Failure::noModel();
    }
    // Must follow the rename, because remember reads size and time from the file at target. No
    // hash is computed here; the digest stored is the one from the manifest.
    verified.remember(target, sha256);
    // Counted in decimal megabytes and rounded down: 2 749 999 999 bytes are written as 2749.
    const qint64 size = QFileInfo(target).size();
    Trace::write(Trace::Kind::state,
                 lineOf(QStringLiteral("скачана, ") + QString::number(size > 0 ? size / 1000000 : 0) +
                        QStringLiteral(" МБ")));
    staged.discard();
    co_return target;
}

} // namespace sorvel::proto
