// The diagnostics upload queue's file, as the application finds it at launch. An unreadable file
// is never rewritten; a batch rewrites the file only with events that pass its own checks again.

#include "FuzzSupport.h"
#include "SorvelDiagnostics/DiagnosticsUploadQueue.h"
#include "SorvelStorage/SorvelError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace sorvel;
using diagnostics::DiagnosticsUploadQueue;

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A memory-backed folder where there is one: every batch that rewrites the file syncs it.
    static const QTemporaryDir folder(
        (QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
        QStringLiteral("/sorvel-fuzz-queue-XXXXXX"));
    const QString path = folder.path() + QStringLiteral("/proto.upload.json");
    const QByteArray input = fuzz::bytes(data, size);
    {
        QFile file(path);
        fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                          file.write(input) == input.size(),
                      "the input is written");
    }
    const DiagnosticsUploadQueue queue(path, 50);
    (void)queue.count();
    (void)queue.peek(50);
    try {
        const auto batch = queue.validatedBatch(50);
        const auto again = queue.validatedBatch(50);
        fuzz::require(again.droppedUnsafeCount == 0 && again.events == batch.events,
                      "what a batch keeps passes its checks again");
    } catch (const SorvelError&) {
        fuzz::require(contents(path) == input, "an unreadable queue is left as it was");
    }
    return 0;
}
