#pragma once

#include "SorvelStorage/SorvelError.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <stop_token>

class QNetworkAccessManager;
class QNetworkReply;

namespace sorvel::mirror {

// A fraction from 0 to 1, or nothing when the size is not known; callable from any thread.
using ModelMirrorProgress = std::function<void(std::optional<double>)>;

// One file transfer straight to disk through Qt Network.
namespace ModelArchiveDownload {

struct Result {
    QString filePath;
    // The HTTP status, absent for a response that is not HTTP.
    std::optional<int> status;
};

// Streams the body into a new "sorvel-download-<UUID>" file in the given folder. A body longer
// than maxBytes (when not negative) is cut after maxBytes + 1 bytes, so a misbehaving server
// cannot fill the disk and the cut file can never match its digest. Transport failures and
// cancellation remove the file and throw NSURLErrorDomain errors (-999 for cancellation).
QCoro::Task<Result> download(QUrl url, QString folder, qint64 maxBytes, ModelMirrorProgress progress,
                             std::stop_token stop);

// This thread's network manager for the address (loopback goes without a proxy).
QNetworkAccessManager& manager(const QUrl& url);
// The URL error a failed reply stands for.
ForeignError urlError(QNetworkReply& reply);
// The cancelled URL error.
ForeignError cancelledError();
bool isCancelledError(const std::exception& error);

} // namespace ModelArchiveDownload
} // namespace sorvel::mirror
