#include "PrivateFolder.h"

#include "SorvelStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::PrivateFolder {

bool make(const QString& path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // From the top down: each folder made here is this user's only.
    for (qsizetype slash = absolute.indexOf(u'/', 1); ; slash = absolute.indexOf(u'/', slash + 1)) {
        const QString prefix = slash < 0 ? absolute : absolute.left(slash);
        if (::mkdir(QFile::encodeName(prefix).constData(), 0700) != 0 && errno != EEXIST) return false;
        if (slash < 0) break;
    }
    const int fd = ::open(QFile::encodeName(absolute).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return QFileInfo(absolute).isDir();
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 077) != 0)
        ::fchmod(fd, status.st_mode & 07700);
    ::close(fd);
    return true;
}

void makeApplicationFolders() {
    const storage::SorvelStorage flavour = storage::SorvelStorage::current();
    make(flavour.dataDirectory());
    make(QFileInfo(flavour.logsDirectory()).path());
    make(flavour.logsDirectory());
}

} // namespace sorvel::PrivateFolder
