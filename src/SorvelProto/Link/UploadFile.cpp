#include "SorvelProto/Link/UploadFile.h"

#include "Platform/Files/FileError.h"
#include "Platform/Files/NoReplace.h"
#include "SorvelProto/Link/PhoneText.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace sorvel::proto {

using platform::FileAccess;
using platform::FileError;

std::optional<QString> UploadFile::checkedName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return std::nullopt;
    if (name.toUtf8().size() > 255) return std::nullopt;
    char32_t previous = 0;
    for (const char32_t c : name.toUcs4()) {
        if (c == U'/' || c == U'\\' || SorvelLink::isControl(c, previous)) return std::nullopt;
        previous = c;
    }
    if (name.startsWith(QLatin1Char('.'))) return std::nullopt;
    return name;
}

qint64 UploadFile::room(const QString& folder) {
    struct statvfs stats {};
    if (statvfs(QFile::encodeName(folder).constData(), &stats) != 0) return 0;
    const qint64 free = qint64(stats.f_bavail) * qint64(stats.f_frsize);
    return std::max<qint64>(0, free - (qint64(1) << 30));
}

QString UploadFile::numbered(const QString& name, int n) {
    if (n <= 1) return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return name + u' ' + QString::number(n);
    return name.left(dot) + u' ' + QString::number(n) + name.mid(dot);
}

UploadFile::UploadFile(const QString& folder, const QString& name)
    : m_folder(folder)
    , m_name(name) {
    for (int n = 1;; ++n) {
        m_part = folder + u'/' + u'.' + numbered(name, n) + QStringLiteral(".part");
        m_handle =
            ::open(QFile::encodeName(m_part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_handle >= 0) return;
        if (errno != EEXIST || n >= 1000) throw FileError(errno, m_part, FileAccess::writing);
    }
}

UploadFile::~UploadFile() {
    if (m_handle >= 0) ::close(m_handle);
    if (!m_finished) ::unlink(QFile::encodeName(m_part).constData());
}

void UploadFile::write(const QByteArray& bytes) {
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t wrote = ::write(m_handle, at, std::size_t(left));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            throw FileError(errno, m_part, FileAccess::writing);
        }
        at += wrote;
        left -= wrote;
    }
}

QString UploadFile::finish() {
    if (::fsync(m_handle) != 0) throw FileError(errno, m_part, FileAccess::writing);
    const int handle = m_handle;
    m_handle = -1;
    if (::close(handle) != 0) throw FileError(errno, m_part, FileAccess::writing);
    for (int n = 1;; ++n) {
        const QString target = m_folder + u'/' + numbered(m_name, n);
        try {
            platform::NoReplace::rename(m_part, target);
            m_finished = true;
            return target;
        } catch (const FileError& error) {
            if (error.posixCode() != EEXIST || n >= 10000) throw;
        }
    }
}

} // namespace sorvel::proto
