/*
 * Turns one event into a JSON line and appends it to the live log file, first rotating that file
 * into numbered archives when the line would not fit. The level helpers funnel into log, which
 * completes the metadata, builds the event and then works under the diagnostics lock. An append
 * runs in a fixed order: rotate, recreate the live file if it is gone, write. No descriptor or
 * size is kept between calls, so the state is read from disk each time.
 */
#include "DiagnosticsLogger.h"

#include "DiagnosticsJSON.h"
#include "DiagnosticsLogLocation.h"
#include "DiagnosticsLoggerError.h"
#include "DiagnosticsMetadataContract.h"
#include "DiagnosticsStorageCoordinator.h"
#include "SorvelStorage/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::diagnostics {
namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// A failure of stat reads as absent, whether the file is missing or its folder may not be
// searched.
bool exists(const QString& path) {
    struct stat info {};
    return ::stat(native(path).constData(), &info) == 0;
}

// Within one folder rename is a single step, and it replaces a file already at the target.
void moveFile(const QString& from, const QString& to) {
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        throw ForeignError::fromErrno(errno, from);
}

void writeAll(int fd, const QByteArray& bytes, const QString& path) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // write may take only part of the bytes, so the loop advances by what was taken. A signal that
    // arrives before any byte is written just repeats the call.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ForeignError::fromErrno(errno, path);
        }
        data += n;
        left -= n;
    }
}

// A line left without its line feed (a crash or a full disk in mid-write) is closed first, so the
// next event never lands glued to it.
bool endsInsideLine(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size == 0) return false;
    char last = '\n';
    return ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
}

} // namespace

DiagnosticsLogger::DiagnosticsLogger(QString fileURL, quint64 maxFileSizeBytes, int retainedFileCount)
    : m_fileURL(std::move(fileURL))
    , m_maxFileSizeBytes(maxFileSizeBytes)
    , m_retainedFileCount(std::max(retainedFileCount, 1)) {}

void DiagnosticsLogger::log(DiagnosticsLogLevel level, const QString& category, const QString& message,
                            const DiagnosticsMetadata& metadata) const {
    // Built before the lock is taken, so an exception here leaves the file untouched.
    const DiagnosticsEvent event(level, category, message,
                                 DiagnosticsMetadataContract::normalized(category, metadata));
    const std::lock_guard guard(DiagnosticsStorageCoordinator::lock());
    appendLocked(event);
}

void DiagnosticsLogger::debug(const QString& category, const QString& message,
                              const DiagnosticsMetadata& metadata) const {
    log(DiagnosticsLogLevel::debug, category, message, metadata);
}

void DiagnosticsLogger::info(const QString& category, const QString& message,
                             const DiagnosticsMetadata& metadata) const {
    log(DiagnosticsLogLevel::info, category, message, metadata);
}

void DiagnosticsLogger::warning(const QString& category, const QString& message,
                                const DiagnosticsMetadata& metadata) const {
    log(DiagnosticsLogLevel::warning, category, message, metadata);
}

void DiagnosticsLogger::error(const QString& category, const QString& message,
                              const DiagnosticsMetadata& metadata) const {
    log(DiagnosticsLogLevel::error, category, message, metadata);
}

void DiagnosticsLogger::bootstrap() const {
    const std::lock_guard guard(DiagnosticsStorageCoordinator::lock());
    bootstrapLocked();
}

QByteArray DiagnosticsLogger::encodedLine(const DiagnosticsEvent& event) {
    QByteArray line = encodeDiagnosticsJSON(event.toJson());
    line.append('\n');
    return line;
}

void DiagnosticsLogger::appendLocked(const DiagnosticsEvent& event) const {
    appendEncodedLocked(encodedLine(event));
}

void DiagnosticsLogger::appendEncodedLocked(const QByteArray& line) const {
    // log already holds this lock when it gets here, so the mutex must let one thread take it
    // twice.
    const std::lock_guard guard(DiagnosticsStorageCoordinator::lock());
    // Rotation may move the live file away and writeLine does not create one, so the bootstrap has
    // to stand between them.
    rotateIfNeeded(quint64(line.size()));
    bootstrapLocked();
    writeLine(line);
}

void DiagnosticsLogger::rotateIfNeeded(quint64 lineBytes) const {
    if (m_maxFileSizeBytes == 0) return;
    struct stat info {};
    if (::stat(native(m_fileURL).constData(), &info) != 0) return;
    // Reaching the limit exactly is allowed: with a limit of 1000 and 900 bytes on disk, a line of
    // 100 stays and one of 101 rotates.
    if (quint64(info.st_size) + lineBytes <= m_maxFileSizeBytes) return;
    // With only the live file retained there is no archive to fill, so its old content is dropped.
    if (m_retainedFileCount == 1) {
        ::unlink(native(m_fileURL).constData());
        return;
    }
    const int k = m_retainedFileCount;
    ::unlink(native(DiagnosticsLogLocation::archiveURL(m_fileURL, k - 1)).constData());
    // Runs from the oldest down so that no archive is overwritten before it has moved. With five
    // files kept, 4 is deleted, 3 becomes 4, 2 becomes 3, 1 becomes 2, and then the live file
    // becomes 1. Gaps in the numbers are skipped.
    for (int i = k - 2; i >= 1; --i) {
        const QString archive = DiagnosticsLogLocation::archiveURL(m_fileURL, i);
        if (!exists(archive)) continue;
        const QString next = DiagnosticsLogLocation::archiveURL(m_fileURL, i + 1);
        ::unlink(native(next).constData());
        moveFile(archive, next);
    }
    if (exists(m_fileURL)) moveFile(m_fileURL, DiagnosticsLogLocation::archiveURL(m_fileURL, 1));
}

void DiagnosticsLogger::bootstrapLocked() const {
    // An existing file implies its folder.
    if (exists(m_fileURL)) return;
    const QString folder = QFileInfo(m_fileURL).absolutePath();
    if (!QFileInfo(folder).isDir() && !PrivateFolder::make(folder))
        throw ForeignError::fromErrno(errno ? errno : EACCES, folder);
    if (exists(m_fileURL)) return;
    // Events may name links and codes: the owner's only.
    const int fd = ::open(native(m_fileURL).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw DiagnosticsLoggerError::unableToCreateLogFile(m_fileURL);
    ::close(fd);
}

void DiagnosticsLogger::writeLine(const QByteArray& line) const {
    // Opened for reading too, because endsInsideLine reads the last byte. O_APPEND places each
    // write at the end of the file.
    const int fd = ::open(native(m_fileURL).constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) throw ForeignError::fromErrno(errno, m_fileURL);
    try {
        writeAll(fd, endsInsideLine(fd) ? QByteArray(1, '\n') + line : line, m_fileURL);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

} // namespace sorvel::diagnostics
