/*
 * Sums file sizes on a pool thread and posts the total back to the application's thread, where a
 * generation number lets just the newest request store it.
 */
#include "Settings/FolderSize.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QCoreApplication>
#include <QThreadPool>
#include <algorithm>

namespace sorvel::proto {

qint64 FolderSize::measure(const QString& folder) {
    qint64 total = 0;
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo info = walk.fileInfo();
        if (!info.isSymLink()) total += std::max<qint64>(0, info.size());
    }
    return total;
}

void FolderSize::refresh(const QString& folder) {
    // After two quick refreshes the current generation is 2, so the result carrying 1 is dropped
    // even if it arrives last.
    const quint64 generation = ++m_generation;
    QPointer<FolderSize> self(this);
    QThreadPool::globalInstance()->start([self, folder, generation] {
        const qint64 total = measure(folder);
        QMetaObject::invokeMethod(
            qApp,
            [self, total, generation] {
                // Checked here rather than in the worker, because the object's members belong to
                // the main thread.
                if (!self || generation != self->m_generation) return;
                self->m_bytes = total;
                Q_EMIT self->measured();
            },
            Qt::QueuedConnection);
    });
}

} // namespace sorvel::proto
