#include "FileBounds.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::FileBounds {
namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;

struct Bound {
    Holds holds;
    qint64 bytes;
};

// Each bound is far above what a real file of its kind measures and far below what would hurt
// to read and parse at every start.
constexpr Bound bounds[] = {
    // A few hundred preferences of short values: tens of KB at most.
    {Holds::settings, 4 * MiB},
    // One recording's identifier, state, dates and track names: about 1 KB.
    {Holds::session, 1 * MiB},
    // A process id, an executable path (at most 4 KB) and the parent's: under 5 KB.
    {Holds::workerMarker, 64 * KiB},
    // Notices of a few hundred bytes each, a few hundred kept.
    {Holds::notices, 4 * MiB},
    // About 300 bytes a person: 8 MB is some 25,000 people.
    {Holds::people, 8 * MiB},
    // 192 numbers of up to 20 characters, about 4 KB a print, five a person: 64 MB is some
    // 3,000 people with all their prints.
    {Holds::voicePrints, 64 * MiB},
    // An edited summary of a few KB for each record whose summary was edited.
    {Holds::summaryEdits, 16 * MiB},
    // A note of a few KB for each record.
    {Holds::recordNotes, 64 * MiB},
    // About 100 bytes a mark, a few marks in some records.
    {Holds::marks, 16 * MiB},
    // A screenshot's time or caption in about 150 bytes, a few in some records.
    {Holds::screenshots, 16 * MiB},
    // A job of a few hundred bytes for each file waiting to be imported.
    {Holds::importQueue, 4 * MiB},
    // About 100 bytes a meeting.
    {Holds::audioIndex, 16 * MiB},
    // At most 500 pending events of a few KB.
    {Holds::uploadQueue, 16 * MiB},
    // Records with their transcripts: 10,000 records of the library benchmark's mix measure
    // 41 MB, so 100,000 measure about 410 MB; twice that for long meetings.
    {Holds::library, 1024 * MiB},
    // An address book's export with a photograph for every contact: a few MB.
    {Holds::contactCards, 64 * MiB},
    // A text, HTML or RTF document read whole, pictures included: a book is a few MB.
    {Holds::document, 128 * MiB},
    // A few hundred bytes a task: 16 MB is some 50,000 tasks.
    {Holds::tasks, 16 * MiB},
};

std::mutex journalLock;
std::function<void(const QString&)>& journalHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

Read oversize(const QString& name, qint64 size, Holds holds) {
    journal(oversizeText(name, size, bound(holds)));
    return {Read::Outcome::oversize, {}, size};
}

} // namespace

qint64 bound(Holds holds) {
    for (const Bound& entry : bounds)
        if (entry.holds == holds) return entry.bytes;
    return 0;
}

bool fits(const QString& name, qint64 size, Holds holds) {
    if (size <= bound(holds)) return true;
    journal(oversizeText(name, size, bound(holds)));
    return false;
}

Read read(QIODevice& device, const QString& name, Holds holds) {
    const qint64 limit = bound(holds);
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    QByteArray bytes;
    if (!device.isSequential()) {
        const qint64 size = device.size();
        if (size > limit) return oversize(name, size, holds);
        bytes = device.readAll();
    } else {
        // A pipe or a device has no size to measure: read up to the bound and no further.
        char chunk[64 * 1024];
        while (true) {
            const qint64 got = device.read(chunk, sizeof chunk);
            if (got <= 0) break;
            if (bytes.size() + got > limit) return oversize(name, bytes.size() + got, holds);
            bytes.append(chunk, qsizetype(got));
        }
    }
    // A file that grew while it was read.
    if (bytes.size() > limit) return oversize(name, bytes.size(), holds);
    if (file && file->error() != QFileDevice::NoError) return {Read::Outcome::unreadable, {}, bytes.size()};
    const qint64 size = bytes.size();
    return {Read::Outcome::read, std::move(bytes), size};
}

Read::Outcome openRegular(QFile& file, const QString& path) {
    // Non-blocking, so opening a pipe returns at once; a regular file reads the same either way.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Read::Outcome::missing : Read::Outcome::unreadable;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Read::Outcome::unreadable;
    }
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Read::Outcome::unreadable;
    }
    return Read::Outcome::read;
}

Read read(const QString& path, Holds holds) {
    QFile file;
    const Read::Outcome opened = openRegular(file, path);
    if (opened != Read::Outcome::read) return {opened, {}, 0};
    return read(file, QFileInfo(path).fileName(), holds);
}

QString oversizeText(const QString& name, qint64 size, qint64 bound) {
    return QStringLiteral("файл %1 весит %2 байт при пределе %3 - читаю его как повреждённый")
        .arg(name)
        .arg(size)
        .arg(bound);
}

void setJournal(std::function<void(const QString&)> hook) {
    const std::lock_guard guard(journalLock);
    journalHook() = std::move(hook);
}

void journal(const QString& text) {
    std::function<void(const QString&)> hook;
    {
        const std::lock_guard guard(journalLock);
        hook = journalHook();
    }
    if (hook)
        hook(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

} // namespace sorvel::FileBounds
