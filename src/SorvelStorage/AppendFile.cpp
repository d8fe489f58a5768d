/*
 * Writes bytes at a file's end through plain POSIX calls, making the folder only after a first
 * attempt has failed, and tells whether a file's last line was cut off.
 */
#include "AppendFile.h"

#include "PrivateFolder.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::AppendFile {
namespace {

bool appendOnce(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A journal made readable to others (by an earlier build, say) is the owner's again.
    struct stat status {};
    // Only the owner's bits survive and none are added: 0644 becomes 0600, 0444 becomes 0400.
    // Devices and pipes keep their mode.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) != 0)
        ::fchmod(fd, status.st_mode & 0600);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        // A signal came before any byte was written, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data += n;
        left -= n;
    }
    ::close(fd);
    return left == 0;
}

} // namespace

bool append(const QString& path, const QByteArray& bytes) {
    const QByteArray encoded = QFile::encodeName(path);
    if (appendOnce(encoded, bytes)) return true;
    // O_CREAT makes a missing file, so ENOENT points to a missing folder.
    if (errno != ENOENT) return false;
    PrivateFolder::make(QFileInfo(path).absolutePath());
    return appendOnce(encoded, bytes);
}

bool endsMidLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || !file.seek(file.size() - 1)) return false;
    return file.read(1) != "\n";
}

} // namespace sorvel::AppendFile
