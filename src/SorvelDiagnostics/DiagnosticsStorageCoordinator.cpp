/*
 * Keeps the shared lock and a table of random revisions for the diagnostics files. Both revision
 * functions first reduce the path to its key, which asks the file system, and only then take the
 * table's mutex. That mutex is separate from the shared lock, so a revision can be read without
 * holding the latter.
 */
#include "DiagnosticsStorageCoordinator.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace sorvel::diagnostics::DiagnosticsStorageCoordinator {
namespace {

struct Revisions {
    std::mutex mutex;
    QHash<QString, QUuid> byKey;
};

Revisions& revisions() {
    static Revisions instance;
    return instance;
}

} // namespace

std::recursive_mutex& lock() {
    static std::recursive_mutex instance;
    return instance;
}

QString fileKey(const QString& filePath) {
    // A missing file has no canonical path, so resolve the nearest existing folder and keep the rest.
    QString path = QDir::cleanPath(QFileInfo(filePath).absoluteFilePath());
    // With /a/link pointing to /b and /a/link/new.json missing, the first turn moves "/new.json"
    // into rest, the second resolves /a/link, and the key is /b/new.json.
    QString rest;
    while (!path.isEmpty()) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty()) return QDir::cleanPath(canonical + rest);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) break;
        rest = path.mid(slash) + rest;
        path = path.left(slash);
    }
    return QDir::cleanPath(filePath);
}

QUuid revision(const QString& filePath) {
    const QString key = fileKey(filePath);
    auto& state = revisions();
    const std::lock_guard guard(state.mutex);
    auto it = state.byKey.find(key);
    if (it == state.byKey.end()) it = state.byKey.insert(key, QUuid::createUuid());
    return *it;
}

void advanceRevision(const QString& filePath) {
    const QString key = fileKey(filePath);
    auto& state = revisions();
    const std::lock_guard guard(state.mutex);
    // Replaces the old revision, or creates one for a file not asked about before.
    state.byKey.insert(key, QUuid::createUuid());
}

} // namespace sorvel::diagnostics::DiagnosticsStorageCoordinator
