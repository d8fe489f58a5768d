#include "LocalSessionTokenStore.h"

#include "Services/SessionFileError.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::proto {
namespace {

using Error = SessionFileError;

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

bool isProtected(const struct stat& status, mode_t type, mode_t permissions) {
    return (status.st_mode & S_IFMT) == type && status.st_uid == ::geteuid() &&
           (status.st_mode & 07777) == permissions;
}

// Creates the missing folders one by one with 0700; existing ones stay as they are.
void makeFolders(const QByteArray& folder) {
    QByteArray path;
    for (const QByteArray& part : folder.split('/')) {
        if (part.isEmpty()) continue;
        path += '/' + part;
        if (::mkdir(path.constData(), 0700) == 0) {
            ::chmod(path.constData(), 0700); // the umask must not weaken it
        } else if (errno != EEXIST) {
            throw Error(Error::Case::writeFailed, errno);
        }
    }
}

QByteArray readAll(int fd) {
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) return data;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Error(Error::Case::readFailed, errno);
        }
        data.append(buffer, got);
    }
}

void writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t wrote = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            throw Error(Error::Case::writeFailed, errno);
        }
        done += wrote;
    }
    if (::fsync(fd) != 0) throw Error(Error::Case::writeFailed, errno);
}

} // namespace

std::optional<QString> LocalSessionTokenStore::loadRefreshToken() {
    const std::lock_guard lock(m_lock);
    sweepTemporaries();
    if (m_token) return m_token;
    if (!m_remembersSession) return std::nullopt;
    Descriptor file{::open(QFile::encodeName(m_filePath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw Error(Error::Case::readFailed, errno);
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || !isProtected(status, S_IFREG, 0600))
        throw Error(Error::Case::unprotectedFile);
    const QByteArray data = readAll(file.fd);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError() || text.isEmpty()) throw Error(Error::Case::invalidToken);
    m_token = text;
    return text;
}

void LocalSessionTokenStore::saveRefreshToken(const QString& token) {
    if (token.isEmpty()) throw Error(Error::Case::invalidToken);
    const std::lock_guard lock(m_lock);
    if (m_remembersSession) writeFile(token.toUtf8());
    m_token = token;
}

void LocalSessionTokenStore::deleteRefreshToken() {
    const std::lock_guard lock(m_lock);
    m_token.reset();
    m_remembersSession = false;
    removeFile();
}

void LocalSessionTokenStore::setRemembersSession(bool remember) {
    const std::lock_guard lock(m_lock);
    if (!remember) removeFile();
    m_remembersSession = remember;
}

bool LocalSessionTokenStore::remembersSession() const {
    const std::lock_guard lock(m_lock);
    return m_remembersSession;
}

void LocalSessionTokenStore::removeFile() const {
    sweepTemporaries();
    if (::unlink(QFile::encodeName(m_filePath).constData()) == 0) return;
    if (errno == ENOENT || errno == ENOTDIR) return;
    throw Error(Error::Case::deleteFailed, errno);
}

void LocalSessionTokenStore::sweepTemporaries() const {
    AtomicFile::sweep(m_filePath);
    // Earlier builds named theirs ".session-<UUID>"; every one of those is a dead writer's.
    static const QRegularExpression legacy(QRegularExpression::anchoredPattern(
        QStringLiteral("\\.session-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
    const QDir folder = QFileInfo(m_filePath).absoluteDir();
    for (const QString& name : folder.entryList({QStringLiteral(".session-*")}, QDir::Files | QDir::Hidden)) {
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat status {};
        if (legacy.match(name).hasMatch() && ::lstat(path.constData(), &status) == 0 &&
            S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
            ::unlink(path.constData());
    }
}

void LocalSessionTokenStore::writeFile(const QByteArray& data) const {
    const QByteArray folder = QFile::encodeName(QFileInfo(m_filePath).absolutePath());
    makeFolders(folder);
    struct stat status {};
    if (::lstat(folder.constData(), &status) != 0 || !isProtected(status, S_IFDIR, 0700))
        throw Error(Error::Case::unprotectedFile);

    const QByteArray temporary = QFile::encodeName(AtomicFile::temporaryPath(m_filePath));
    Descriptor file{
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (file.fd < 0) throw Error(Error::Case::writeFailed, errno);
    struct Cleanup {
        const QByteArray& path;
        ~Cleanup() { ::unlink(path.constData()); }
    } cleanup{temporary};
    if (::fchmod(file.fd, 0600) != 0) throw Error(Error::Case::writeFailed, errno);
    writeAll(file.fd, data);
    if (::rename(temporary.constData(), QFile::encodeName(m_filePath).constData()) != 0)
        throw Error(Error::Case::writeFailed, errno);
    // The new name must survive a crash too.
    Descriptor directory{::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (directory.fd >= 0) ::fsync(directory.fd);
}

QCoro::Task<bool>
LocalSessionTokenStore::hasStoredSessionOffMain(std::shared_ptr<LocalSessionTokenStore> store) {
    auto loading = async::offThread([store] { return store->loadRefreshToken().has_value(); });
    co_return co_await loading;
}

} // namespace sorvel::proto
