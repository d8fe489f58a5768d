/*
 * Fetches one model from a mirror into a fresh staging folder, using a manifest that lists its
 * files, sizes and checksums. Control runs from the manifest request through role selection and
 * name checks to a disk space check, and then one file at a time is downloaded, hashed and either
 * moved or unpacked. The network steps go through the two function members, so the staging logic
 * runs unchanged over replacements. Names are checked before anything is created on disk, and a
 * failure after the staging folder exists discards that folder.
 */
#include "ModelMirrorDownloader.h"

#include "ModelArchive.h"
#include "ModelChecksum.h"
#include "ModelDiskSpace.h"
#include "ModelMirrorError.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/DecodingError.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QUuid>

namespace sorvel::mirror {
namespace {

// Loads the manifest into memory in one request. Cancelling and exceeding the size limit both end
// in abort(), so each sets its own flag, and the flags are read before the reply's error to tell
// the two apart.
QCoro::Task<ModelManifest> loadLiveManifest(QUrl url, std::chrono::milliseconds timeout,
                                            std::stop_token stop) {
    if (stop.stop_requested()) throw ModelArchiveDownload::cancelledError();
    QNetworkRequest request(url);
    // Qt applies this limit to a transfer that makes no progress, not to the total time of the
    // request.
    request.setTransferTimeout(int(timeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The reply is released with deleteLater because this coroutine may be resumed from inside the
    // reply's own finished signal, where a direct delete would destroy the sender.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        ModelArchiveDownload::manager(url).get(request), [](QNetworkReply* r) { r->deleteLater(); });
    auto cancelled = std::make_shared<bool>(false);
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [raw = reply.get(), tooLarge](qint64 received, qint64) {
                         // A manifest of exactly maximumBytes passes; one byte more aborts. The
                         // flag is set before abort() because abort() emits finished, and it also
                         // keeps later progress signals from aborting again.
                         if (received <= ModelManifest::maximumBytes || *tooLarge) return;
                         *tooLarge = true;
                         raw->abort();
                     });
    QPointer<QNetworkReply> guarded(reply.get());
    // The callback runs on whichever thread requests the stop, so the abort is queued to the
    // reply's own thread. If the stop was requested just before this line, the callback runs at
    // once, inside the constructor.
    std::stop_callback onStop(stop, [guarded, cancelled] {
        QMetaObject::invokeMethod(
            guarded.data(),
            [guarded, cancelled] {
                *cancelled = true;
                if (guarded) guarded->abort();
            },
            Qt::QueuedConnection);
    });
    // An already finished reply does not emit the signal again, so awaiting it here would hang.
    if (!reply->isFinished()) {
        auto finished = qCoro(reply.get(), &QNetworkReply::finished);
        co_await finished;
    }
    if (*cancelled) throw ModelArchiveDownload::cancelledError();
    if (*tooLarge)
        throw ModelMirrorError::manifestUnsupported(
            QStringLiteral("Манифест больше %1 байт.").arg(ModelManifest::maximumBytes));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status together with an error means the exchange failed before any response came,
    // for example on a refused connection.
    if (!status.isValid() && reply->error() != QNetworkReply::NoError)
        throw ModelMirrorError::manifestUnreachable(reply->errorString());
    // Qt also sets an error for statuses such as 404, so this test has to come before the plain
    // error test: a 404 is reported as badResponse(404), not as an unreachable manifest.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        throw ModelMirrorError::badResponse(status.toInt());
    // What remains is a transfer that broke after a good status, where the body may be cut short.
    if (reply->error() != QNetworkReply::NoError)
        throw ModelMirrorError::manifestUnreachable(reply->errorString());
    try {
        co_return ModelManifest::decode(reply->readAll());
    } catch (const DecodingError& error) {
        throw ModelMirrorError::manifestUnsupported(error.traceText());
    }
}

QCoro::Task<QString> downloadLiveFile(ModelMirrorDownloader::FileRequest file, ModelMirrorProgress progress,
                                      std::stop_token stop) {
    auto transfer = ModelArchiveDownload::download(file.url, file.folder, file.maxBytes, progress, stop);
    const auto result = co_await transfer;
    // The body of an error response has already been written to disk, so it is removed here before
    // throwing. A result without a status is accepted.
    if (result.status && (*result.status < 200 || *result.status > 299)) {
        QFile::remove(result.filePath);
        throw ModelMirrorError::badResponse(*result.status);
    }
    co_return result.filePath;
}

// Keeps the manifest's order. Absent roles select every file, while an empty set selects none and
// therefore throws, as does a set that matches no file.
std::vector<ModelManifest::ResolvedFile> select(const std::vector<ModelManifest::ResolvedFile>& files,
                                                const std::optional<QSet<QString>>& roles) {
    std::vector<ModelManifest::ResolvedFile> selected;
    for (const auto& file : files)
        if (!roles || roles->contains(file.role())) selected.push_back(file);
    if (selected.empty())
        throw ModelMirrorError::manifestUnsupported(QStringLiteral("Нужных файлов в манифесте нет."));
    return selected;
}

// Roles and file names come from the server and become paths: only one plain component each.
void checkNames(const std::vector<ModelManifest::ResolvedFile>& files) {
    for (const auto& file : files) {
        if (!ModelMirrorDownloader::isSafeComponent(file.role()))
            throw ModelMirrorError::manifestUnsupported(QStringLiteral("Роль файла «") + file.role() +
                                                        QStringLiteral("» не годится для имени папки."));
        const QString name = file.url.fileName();
        // An archive's URL name is not checked because it is not used as a path: its content goes
        // into the role folder.
        if (file.kind() == ModelManifest::File::Kind::file && !ModelMirrorDownloader::isSafeComponent(name))
            throw ModelMirrorError::manifestUnsupported(QStringLiteral("Адрес ") + file.url.toString() +
                                                        QStringLiteral(" не называет файл."));
    }
}

QString placeFile(const QString& downloaded, const QString& roleFolder, const QString& name) {
    if (!QDir().mkpath(roleFolder))
        throw ModelMirrorError::installFailed(QStringLiteral("Не удалось создать папку ") + roleFolder +
                                              QLatin1Char('.'));
    const QString target = roleFolder + QLatin1Char('/') + name;
    // QFile::rename refuses to overwrite, so an existing target has to go first.
    QFile::remove(target);
    if (!QFile::rename(downloaded, target))
        throw ModelMirrorError::installFailed(QStringLiteral("Не удалось переместить файл в ") + target +
                                              QLatin1Char('.'));
    return target;
}

// Downloads, verifies and installs one file, returning the path of its content. The reference
// parameters must outlive the task; stageModel ensures this by awaiting it while they are still in
// its own frame.
QCoro::Task<QString> stageOne(const ModelMirrorDownloader& mirror, const ModelManifest::ResolvedFile& file,
                              const QString& staging, ModelMirrorProgress forward, std::stop_token stop) {
    // Named tasks: GCC 12 mishandles temporaries inside co_await expressions.
    const ModelMirrorDownloader::FileRequest request{file.url, staging, file.size()};
    auto transfer = mirror.downloadFile(request, forward, stop);
    const QString downloaded = co_await transfer;
    try {
        // Hashing a large file would block the calling thread, so it runs elsewhere. The path is
        // captured by value for that thread.
        auto hashing = async::offThread([downloaded] { return ModelChecksum::sha256(downloaded); });
        const QString actual = co_await hashing;
        // Only the manifest's value is lowercased, so the comparison relies on the computed hash
        // being lower-case hex. This check precedes any move or unpacking, so unverified content
        // does not reach the role folder.
        if (actual != file.sha256().toLower())
            throw ModelMirrorError::checksumMismatch(file.role(), file.sha256(), actual);
        const QString roleFolder = staging + QLatin1Char('/') + file.role();
        QString item;
        if (file.kind() == ModelManifest::File::Kind::file) {
            item = placeFile(downloaded, roleFolder, file.url.fileName());
        } else {
            const QString role = file.role();
            auto unpacking = async::offThread(
                [downloaded, roleFolder, role] { ModelArchive::extract(downloaded, roleFolder, role); });
            co_await unpacking;
            item = ModelArchive::unwrapSingleDirectory(roleFolder);
        }
        // Deletes the archive once it is unpacked. For a plain file this does nothing, since
        // placeFile has already renamed it away.
        QFile::remove(downloaded);
        co_return item;
    } catch (...) {
        QFile::remove(downloaded);
        throw;
    }
}

// Takes its arguments by value, because a coroutine's frame can outlive the caller's objects
// across a suspension.
QCoro::Task<StagedModel> stageModel(ModelMirrorDownloader mirror, QUrl manifestURL, QString model,
                                    std::optional<QSet<QString>> roles, QString platform,
                                    QString parentFolder, ModelMirrorProgress progress,
                                    std::stop_token stop) {
    if (stop.stop_requested()) throw ModelArchiveDownload::cancelledError();
    auto loading = mirror.loadManifest(manifestURL, stop);
    const ModelManifest manifest = co_await loading;
    const auto selected = select(manifest.files(platform, model), roles);
    checkNames(selected);
    // The random UUID keeps parallel or repeated runs in the same parent folder apart.
    const QString staging = parentFolder + QStringLiteral("/.sorvel-model-mirror-") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkpath(staging)) throw ForeignError::fromErrno(EACCES, staging);
    StagedModel staged{staging, {}};
    try {
        qint64 total = 0;
        bool unpacking = false;
        for (const auto& file : selected) {
            total += file.size();
            unpacking = unpacking || file.kind() == ModelManifest::File::Kind::archive;
        }
        // Inside the try block, so that a refusal for lack of space also removes the new staging
        // folder.
        ModelDiskSpace::ensure(total, staging, unpacking);
        // Guards the division below when the listed sizes add up to 0; each weight is then 0 as
        // well.
        const double divisor = double(total) <= 1.0 ? 1.0 : double(total);
        double completed = 0.0;
        for (const auto& file : selected) {
            const double weight = double(file.size()) / divisor;
            const double start = completed;
            // Maps one file's progress onto the whole by size. With files of 300 and 100 bytes the
            // weights are 0.75 and 0.25, so half of the second file reports 0.75 + 0.5 * 0.25 =
            // 0.875. An unknown fraction is passed on as unknown.
            auto forward = [progress, start, weight](std::optional<double> fraction) {
                if (!progress) return;
                progress(fraction ? std::optional<double>(start + *fraction * weight) : std::nullopt);
            };
            auto one = stageOne(mirror, file, staging, forward, stop);
            QString item = co_await one;
            staged.items[file.role()] = item;
            completed += weight;
            if (progress) progress(completed);
        }
    } catch (...) {
        staged.discard();
        throw;
    }
    // Summed weights can miss 1.0 by rounding, or stay at 0 when the sizes are 0, so completion is
    // reported explicitly.
    if (progress) progress(1.0);
    co_return staged;
}

} // namespace

// The timeout is captured by value and covers manifest requests; file downloads do not receive it.
ModelMirrorDownloader ModelMirrorDownloader::live(std::chrono::milliseconds manifestTimeout) {
    ModelMirrorDownloader downloader;
    downloader.loadManifest = [manifestTimeout](QUrl url, std::stop_token stop) {
        return loadLiveManifest(std::move(url), manifestTimeout, std::move(stop));
    };
    downloader.downloadFile = [](FileRequest file, ModelMirrorProgress progress, std::stop_token stop) {
        return downloadLiveFile(std::move(file), std::move(progress), std::move(stop));
    };
    return downloader;
}

// Hands the coroutine a copy of this object, so the caller may destroy the downloader while the
// task is still running.
QCoro::Task<StagedModel> ModelMirrorDownloader::stage(QUrl manifestURL, QString model,
                                                      std::optional<QSet<QString>> roles, QString platform,
                                                      QString parentFolder, ModelMirrorProgress progress,
                                                      std::stop_token stop) const {
    return stageModel(*this, std::move(manifestURL), std::move(model), std::move(roles), std::move(platform),
                      std::move(parentFolder), std::move(progress), std::move(stop));
}

bool ModelMirrorDownloader::isSafeComponent(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    // The bounds reject NUL, tab, line breaks and the other ASCII control characters, including
    // DEL (0x7f). Letters outside ASCII pass.
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    return true;
}

} // namespace sorvel::mirror
