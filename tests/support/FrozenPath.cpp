#include "FrozenPath.h"

#include <QFile>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace sorvel::test {
namespace {

// Sets or clears the immutable flag; false when the flag cannot be changed.
bool markImmutable(const QString& path, bool on) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool changed = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (changed) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        changed = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return changed;
}

} // namespace

FrozenPath::FrozenPath(QString path)
    : m_path(std::move(path))
    , m_frozen(markImmutable(m_path, true)) {}

FrozenPath::~FrozenPath() {
    if (m_frozen) markImmutable(m_path, false);
}

} // namespace sorvel::test
