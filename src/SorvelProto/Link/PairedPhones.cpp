#include "SorvelProto/Link/PairedPhones.h"
#include "SorvelProto/Link/PairedPhonesFile.h"

#include "Journal/Trace.h"
#include "Services/Preferences.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/PrivateFolder.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::proto {

namespace {

const QString markKey = QStringLiteral("sorvel.proto.link.mark");
const QString unread = QStringLiteral("связка: список сопряжённых телефонов не прочитан");

// The older form's mark: a digest of the code alone, which gives the code away to whoever tries
// every code against it. Only read.
QString digestOfCode(const QString& code) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayLiteral("sorvel-link-paired:") + code.toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex());
}

std::optional<QString> storedMark() {
    const std::optional<QString> stored = Preferences::text(markKey);
    if (!stored || stored->size() != 32) return std::nullopt;
    for (const QChar c : *stored)
        if (!c.isDigit() && (c < u'a' || c > u'f')) return std::nullopt;
    return stored;
}

// 128 random bits, stored beside the code.
QString newMark() {
    std::array<quint32, 4> bits{};
    QRandomGenerator::system()->fillRange(bits.data(), qsizetype(bits.size()));
    const QString mark = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bits.data()), qsizetype(sizeof bits)).toHex());
    auto defaults = UserDefaults::standard();
    defaults->setValue(markKey, mark);
    UserDefaults::sync(*defaults);
    return mark;
}

// The file's bytes when it is a regular file (not a link, a pipe or a device) within its bound,
// made the user's alone; none, journalled, otherwise. Missing is no failure.
std::optional<QByteArray> readOwn(const QString& stored) {
    // Opened as it stands, never through a link, and without waiting on a pipe's writer: what
    // is judged is what is read.
    const int descriptor =
        ::open(QFile::encodeName(stored).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (descriptor < 0 && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
    struct stat status {};
    QFile file;
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (descriptor >= 0) ::close(descriptor);
        Trace::write(Trace::Kind::failure, unread + QStringLiteral(" - на его месте не обычный файл"));
        return std::nullopt;
    }
    if ((status.st_mode & 077) != 0) ::fchmod(descriptor, 0600);
    // A few addresses: anything much larger is not ours.
    const QByteArray bytes = file.read(PairedPhones::largestFile + 1);
    if (bytes.size() > PairedPhones::largestFile || file.error() != QFileDevice::NoError) {
        Trace::write(Trace::Kind::failure, unread);
        return std::nullopt;
    }
    return bytes;
}

} // namespace

QString PairedPhones::path() {
    return storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Link/paired.json");
}

void PairedPhones::load(const QString& code) {
    m_addresses.clear();
    m_mark = storedMark();
    const QString stored = path();
    AtomicFile::sweep(stored);
    // Opened to others between starts, the folder is the user's alone again.
    if (const QString folder = QFileInfo(stored).path(); QFileInfo(folder).isDir()) PrivateFolder::make(folder);
    const std::optional<QByteArray> bytes = readOwn(stored);
    if (!bytes) return;
    QString why;
    const std::optional<PairedPhonesFile::Stored> list = PairedPhonesFile::decode(*bytes, most, &why);
    if (!list) {
        // Phones pair again; the file is replaced at the next pairing.
        Trace::write(Trace::Kind::failure, QStringLiteral("связка: список сопряжённых телефонов не разобран - ") + why);
        return;
    }
    const bool marked = m_mark && list->mark == *m_mark;
    const bool older = !list->mark && list->code == digestOfCode(code);
    // Paired with another code: paired no more.
    if (!marked && !older) return;
    m_addresses = list->addresses;
    // The digest goes from the disk at once.
    if (older) save();
}

void PairedPhones::remember(const QHostAddress& address) {
    if (!m_addresses.isEmpty() && m_addresses.constLast() == address) return;
    m_addresses.removeAll(address);
    m_addresses.append(address);
    if (m_addresses.size() > most) m_addresses.removeFirst();
    save();
}

void PairedPhones::forget() {
    m_addresses.clear();
    m_mark = newMark();
    save();
}

void PairedPhones::save() {
    if (!m_mark) m_mark = newMark();
    AtomicFile::Options options;
    options.mode = 0600;
    options.folderMode = 0700;
    try {
        AtomicFile::write(path(), PairedPhonesFile::encode(*m_mark, m_addresses), options);
    } catch (...) {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("связка: список сопряжённых телефонов не сохранён - ") +
                         describe(std::current_exception()));
    }
}

} // namespace sorvel::proto
