/*
 * Resets the stored diagnostics in a fixed order under the shared lock: folder, live log, numbered
 * archives, upload queue. The first failure ends the run, so the later steps are then left undone.
 */
#include "DiagnosticsCleaner.h"

#include "DiagnosticsLogLocation.h"
#include "DiagnosticsStorageCoordinator.h"
#include "DiagnosticsUploadQueue.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/PrivateFolder.h"
#include "SorvelStorage/SorvelError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <unistd.h>

namespace sorvel::diagnostics {

DiagnosticsCleaner::DiagnosticsCleaner(QString logFileURL, int retainedFileCount,
                                       std::shared_ptr<DiagnosticsUploadQueue> uploadQueue)
    : m_logFileURL(std::move(logFileURL))
    , m_retainedFileCount(std::max(retainedFileCount, 1))
    , m_uploadQueue(std::move(uploadQueue)) {}

void DiagnosticsCleaner::clear() const {
    const std::lock_guard guard(DiagnosticsStorageCoordinator::lock());
    const QString folder = QFileInfo(m_logFileURL).absolutePath();
    // EACCES stands in when errno is zero, so the error thrown carries a real code.
    if (!QFileInfo(folder).isDir() && !PrivateFolder::make(folder))
        throw ForeignError::fromErrno(errno ? errno : EACCES, folder);
    AtomicFile::sweep(m_logFileURL);
    AtomicFile::write(m_logFileURL, QByteArray(), {.mode = 0600, .createFolder = false});
    // With three retained files this removes archives 1 and 2. One that does not exist is no
    // error.
    for (int i = 1; i < m_retainedFileCount; ++i) {
        const QByteArray archive = QFile::encodeName(DiagnosticsLogLocation::archiveURL(m_logFileURL, i));
        if (::unlink(archive.constData()) != 0 && errno != ENOENT)
            throw ForeignError::fromErrno(errno, QFile::decodeName(archive));
    }
    if (m_uploadQueue) m_uploadQueue->persist({});
}

} // namespace sorvel::diagnostics
