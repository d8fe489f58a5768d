#include "AppendFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sorvel::AppendFile {
namespace {

bool appendOnce(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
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
    if (errno != ENOENT) return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return appendOnce(encoded, bytes);
}

bool endsMidLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || !file.seek(file.size() - 1)) return false;
    return file.read(1) != "\n";
}

} // namespace sorvel::AppendFile
