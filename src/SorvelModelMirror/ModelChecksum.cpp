/*
 * Hashes files in fixed-size chunks, so memory use doesn't grow with file size, and compares the
 * result with an expected digest, answering either with a yes or no or with an exception.
 */
#include "ModelChecksum.h"

#include "ModelMirrorError.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace sorvel::mirror {

QString ModelChecksum::sha256(const QString& filePath) {
    const QByteArray path = QFile::encodeName(filePath);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ForeignError::fromErrno(errno, filePath);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            // close() may overwrite errno, so the read error is saved first.
            const int error = errno;
            ::close(fd);
            throw ForeignError::fromErrno(error, filePath);
        }
        if (got == 0) break;
        // Only the bytes just read are hashed; the rest of the buffer may hold data from an
        // earlier read.
        hash.addData(QByteArrayView(buffer.data(), got));
    }
    ::close(fd);
    return QString::fromLatin1(hash.result().toHex());
}

bool ModelChecksum::matches(const QString& filePath, const QString& expected) {
    if (!QFileInfo::exists(filePath)) return false;
    try {
        // sha256() already yields lower case, so only the expected digest needs converting.
        return sha256(filePath) == expected.toLower();
    } catch (const SorvelError&) {
        return false;
    }
}

void ModelChecksum::verify(const QString& filePath, const QString& expected, const QString& role) {
    const QString actual = sha256(filePath);
    if (actual != expected.toLower()) throw ModelMirrorError::checksumMismatch(role, expected, actual);
}

} // namespace sorvel::mirror
