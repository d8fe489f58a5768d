/*
 * Fetches one URL into a uniquely named file, with the outcome gathered in a Transfer that the
 * signal handlers and the coroutine share. Body chunks reach the file through take() on readyRead
 * and once more after the reply finishes; take() aborts the reply itself when the size limit or a
 * failed write stops it. The coroutine then looks at the Transfer flags before the reply's own
 * error, because these aborts show up there as errors too. Network managers are kept per thread,
 * so a reply and its handlers stay on the thread that started the download.
 */
#include "ModelArchiveDownload.h"

#include "SorvelStorage/SorvelError.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <memory>

namespace sorvel::mirror {
namespace {

constexpr int fileTransferTimeoutMs = 60000;

struct Transfer {
    std::unique_ptr<QFile> file;
    qint64 maxBytes = -1;
    qint64 written = 0;
    bool overflow = false;
    bool writeFailed = false;
    bool cancelled = false;

    void take(QNetworkReply& reply) {
        if (overflow || writeFailed || !reply.isOpen()) return;
        QByteArray data = reply.readAll();
        // With maxBytes 100 and 90 bytes written, a chunk of 50 is cut to 11, leaving 101 on disk:
        // one byte over, which marks the body as too long.
        if (maxBytes >= 0 && written + data.size() > maxBytes) {
            data.truncate(int(maxBytes + 1 - written));
            overflow = true;
        }
        if (file->write(data) != data.size()) writeFailed = true;
        written += data.size();
        // The flags are set before the abort, which can emit finished at once; a later take() then
        // returns early.
        if (overflow || writeFailed) reply.abort();
    }
};

bool isLoopback(const QUrl& url) {
    const QString host = url.host();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
           host == QLatin1String("::1");
}

} // namespace

QNetworkAccessManager& ModelArchiveDownload::manager(const QUrl& url) {
    thread_local std::unique_ptr<QNetworkAccessManager> direct;
    thread_local std::unique_ptr<QNetworkAccessManager> proxied;
    // A manager belongs to the thread that made it, hence one pair per thread, each built on first
    // use.
    auto& slot = isLoopback(url) ? direct : proxied;
    if (!slot) {
        slot = std::make_unique<QNetworkAccessManager>();
        if (&slot == &direct) slot->setProxy(QNetworkProxy::NoProxy);
    }
    return *slot;
}

ForeignError ModelArchiveDownload::urlError(QNetworkReply& reply) {
    int code = -1;
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
        code = -1001;
        break;
    case QNetworkReply::HostNotFoundError:
        code = -1003;
        break;
    case QNetworkReply::ConnectionRefusedError:
        code = -1004;
        break;
    case QNetworkReply::RemoteHostClosedError:
        code = -1005;
        break;
    // The transfer timeout ends a reply with this error, so it maps to the timeout code; a
    // requested cancellation is caught in download() before it gets here.
    case QNetworkReply::OperationCanceledError:
        code = -1001;
        break;
    case QNetworkReply::SslHandshakeFailedError:
        code = -1200;
        break;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        code = -1009;
        break;
    case QNetworkReply::ProtocolUnknownError:
        code = -1002;
        break;
    default:
        break;
    }
    return ForeignError(QStringLiteral("NSURLErrorDomain"), code, reply.errorString());
}

ForeignError ModelArchiveDownload::cancelledError() {
    return ForeignError(QStringLiteral("NSURLErrorDomain"), -999, QStringLiteral("cancelled"));
}

bool ModelArchiveDownload::isCancelledError(const std::exception& error) {
    const auto* foreign = dynamic_cast<const ForeignError*>(&error);
    return foreign && foreign->domain() == QLatin1String("NSURLErrorDomain") && foreign->code() == -999;
}

QCoro::Task<ModelArchiveDownload::Result> ModelArchiveDownload::download(QUrl url, QString folder,
                                                                         qint64 maxBytes,
                                                                         ModelMirrorProgress progress,
                                                                         std::stop_token stop) {
    if (stop.stop_requested()) throw cancelledError();
    if (!QDir().mkpath(folder)) throw ForeignError::fromErrno(EACCES, folder);
    auto transfer = std::make_shared<Transfer>();
    const QString path =
        folder + QStringLiteral("/sorvel-download-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    transfer->file = std::make_unique<QFile>(path);
    transfer->maxBytes = maxBytes;
    if (!transfer->file->open(QIODevice::WriteOnly))
        throw ForeignError(QStringLiteral("NSCocoaErrorDomain"), 513, transfer->file->errorString());

    QNetworkRequest request(url);
    // Limits the time without any data, not the whole transfer, so a large file may take longer
    // than a minute.
    request.setTransferTimeout(fileTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // deleteLater, since the coroutine may resume inside the reply's own finished signal, where
    // the reply must not be deleted directly.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        manager(url).get(request), [](QNetworkReply* r) { r->deleteLater(); });
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [transfer, raw] { transfer->take(*raw); });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [progress](qint64 received, qint64 total) {
        if (!progress) return;
        // Qt reports an unknown total as -1; asking for at least 1 also avoids dividing by zero.
        if (total >= 1)
            progress(std::clamp(double(received) / double(total), 0.0, 1.0));
        else
            progress(std::nullopt);
    });
    QPointer<QNetworkReply> guarded(raw);
    // The callback runs on whichever thread requests the stop, so the abort is queued to the
    // reply's own thread.
    std::stop_callback onStop(stop, [guarded, transfer] {
        QMetaObject::invokeMethod(
            guarded.data(),
            [guarded, transfer] {
                transfer->cancelled = true;
                if (guarded) guarded->abort();
            },
            Qt::QueuedConnection);
    });
    // A reply that has already finished won't emit the signal again, and awaiting it would hang.
    if (!raw->isFinished()) {
        auto finished = qCoro(raw, &QNetworkReply::finished);
        co_await finished;
    }
    // Collects bytes that arrived after the last readyRead.
    transfer->take(*raw);
    transfer->file->close();

    const QVariant statusAttribute = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<int> status =
        statusAttribute.isValid() ? std::optional<int>(statusAttribute.toInt()) : std::nullopt;
    const bool httpFailure = status && (*status < 200 || *status > 299);
    if (transfer->cancelled || stop.stop_requested()) {
        QFile::remove(path);
        throw cancelledError();
    }
    if (transfer->writeFailed) {
        QFile::remove(path);
        throw ForeignError(QStringLiteral("NSCocoaErrorDomain"), 640,
                           QStringLiteral("Could not write ") + path);
    }
    // Qt also reports HTTP statuses such as 404 as errors; these return normally, with the status
    // in the Result and the body in the file, and so does a body over the limit, so the caller has
    // to check both.
    if (!transfer->overflow && !httpFailure && raw->error() != QNetworkReply::NoError) {
        const ForeignError error = urlError(*raw);
        QFile::remove(path);
        throw error;
    }
    co_return Result{path, status};
}

} // namespace sorvel::mirror
