#include "SorvelProto/Library/LibraryStore.h"

#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/LibraryStoreReading.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelStorage/SaveSteps.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <unistd.h>

// The library file on disk: where it is, its previous and damaged copies, the atomic save and the
// load that sets damage aside; the bytes themselves are encoded and decoded beside it.

namespace sorvel::proto::LibraryStore {

namespace {

constexpr auto previousName = "proto-library.previous.json";

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// A copy of the damaged bytes beside the file, never replacing one; one that already holds the
// same bytes (a second read in the same second) counts as made.
bool keepBroken(const QString& path, const QByteArray& bytes) {
    const QString target =
        folderOf(path) +
        QStringLiteral("/proto-library.broken-%1.json").arg(QDateTime::currentSecsSinceEpoch());
    QFile existing(target);
    if (existing.exists()) return existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes;
    try {
        AtomicFile::write(target, bytes, {.mode = 0600, .createFolder = false});
        return true;
    } catch (const std::exception&) {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("библиотека: не смог отложить повреждённый файл - %1")
                         .arg(describe(std::current_exception())));
        return false;
    }
}

// The damaged copy as a second name of the file itself: the file is only ever replaced by a
// rename, so that name keeps these bytes.
void linkBroken(const QString& path) {
    const QString target =
        folderOf(path) + QStringLiteral("/proto-library.broken-%1.json").arg(QDateTime::currentSecsSinceEpoch());
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0 && errno != EEXIST)
        Trace::write(Trace::Kind::failure, QStringLiteral("библиотека: не смог отложить повреждённый файл - %1")
                                               .arg(QString::fromLocal8Bit(std::strerror(errno))));
}

// The current file becomes the previous copy in one rename: a second name for the file first,
// then that name over the old copy, so there is never a moment without one. The new file is
// written by rename too, so the linked old file is never changed afterwards.
void keepPrevious(const QString& path) {
    const QString previous = folderOf(path) + QLatin1Char('/') + QLatin1String(previousName);
    // Named as a write of the previous copy would name its temporary, so a kill leaves nothing the
    // next load does not sweep.
    // Already the same file (a kill or a failed write came after the last demotion): nothing to
    // demote, and a rename of one link over another of the same file would leave the staging name.
    if (const auto current = AtomicFile::identityOf(path); current && current == AtomicFile::identityOf(previous)) return;
    const QByteArray from = QFile::encodeName(path),
                     staging = QFile::encodeName(AtomicFile::temporaryPath(previous));
    if (::link(from.constData(), staging.constData()) == 0) {
        ::rename(staging.constData(), QFile::encodeName(previous).constData());
        // Gone with the rename, or left by one between two names of the same file.
        ::unlink(staging.constData());
        return;
    }
    // A file system without hard links: copy the bytes.
    QFile current(path);
    if (!current.open(QIODevice::ReadOnly)) return;
    try {
        AtomicFile::write(previous, current.readAll(), {.mode = 0600, .createFolder = false});
    } catch (const std::exception&) {
        // The save goes on without a previous copy.
    }
}

} // namespace

QString fileURL() {
    const auto defaults = UserDefaults::standard();
    const QVariant override = defaults->value(QStringLiteral("sorvel.proto.library.path"));
    if (override.typeId() == QMetaType::QString && !override.toString().isEmpty()) return override.toString();
    return storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/proto-library.json");
}

QString previousCopyPath() {
    return folderOf(fileURL()) + QLatin1Char('/') + QLatin1String(previousName);
}

namespace {

void makeFolderOf(const QString& path) {
    if (!QDir().mkpath(folderOf(path)))
        throw ForeignError::fromErrno(errno ? errno : EACCES,
                                      QStringLiteral("не удалось создать папку библиотеки"));
}

} // namespace

void store(const QString& path, const QByteArray& bytes, const SaveOptions& options) {
    makeFolderOf(path);
    AtomicFile::Options write{.mode = 0600, .createFolder = false};
    // Demoted only once the new list is whole on disk: a full disk leaves the previous copy as it
    // was, never one file with the list.
    if (!options.keepPrevious)
        write.beforeReplace = [&path] {
            if (!QFileInfo::exists(path)) return;
            keepPrevious(path);
            SaveSteps::reached("library: previous copy made");
        };
    AtomicFile::write(path, bytes, write);
}

void save(const Saved& saved, const SaveOptions& options) {
    const QString path = fileURL();
    makeFolderOf(path);
    store(path, encode(saved), options);
}

namespace {

// What killed saves left beside the file: temporaries of the file, of its previous copy and of
// the damaged copies.
void sweepLeftovers(const QString& path) {
    static const QRegularExpression broken(
        QStringLiteral("^proto-library\\.(broken|previous)-[0-9]+(-[0-9]+)?\\.json$"));
    const QString own = QFileInfo(path).fileName();
    AtomicFile::sweep(folderOf(path), [&](const AtomicFile::Temporary& temporary) {
        return temporary.target == own || temporary.target == QLatin1String(previousName) ||
               broken.match(temporary.target).hasMatch() || (temporary.cut && own.startsWith(temporary.target));
    });
}

// Each record left out by name (the first few score of them; a file damaged all through would
// fill the journal), and what of the file could be read.
void journalDamage(const Loaded& loaded) {
    constexpr qsizetype namedAtMost = 20;
    if (loaded.brokenDocument)
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("библиотека: файл повреждён - прочитал целых записей %1")
                         .arg(loaded.items.size()));
    for (const LostRecord& lost : loaded.lost.mid(0, namedAtMost)) {
        QString name = QStringLiteral("items[%1]").arg(lost.index);
        if (lost.id) name += QStringLiteral(", №%1").arg(*lost.id);
        if (lost.title) name += QStringLiteral(" «%1»").arg(*lost.title);
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("библиотека: запись не прочиталась, осталась в копии файла - %1: %2")
                         .arg(name, lost.failure));
    }
    if (loaded.lost.size() > namedAtMost)
        Trace::write(Trace::Kind::failure, QStringLiteral("библиотека: не прочитались ещё записей %1")
                                               .arg(loaded.lost.size() - namedAtMost));
}

} // namespace

Read load(const LoadOptions& options) {
    const QString path = fileURL();
    sweepLeftovers(path);
    QFile file;
    switch (FileBounds::openRegular(file, path)) {
    case FileBounds::Read::Outcome::missing: return Missing{};
    case FileBounds::Read::Outcome::read: break;
    default:
        return Unreadable{!QFileInfo(path).isFile() ? QStringLiteral("на месте файла не обычный файл")
                              : QStringLiteral("файл не открылся на чтение")};
    }
    // Too large to be a real library: refused unread and set aside as a damaged one is, by a
    // second name rather than a copy of its bytes.
    if (!FileBounds::fits(QFileInfo(path).fileName(), file.size(), FileBounds::Holds::library)) {
        linkBroken(path);
        return Unreadable{QStringLiteral("файл весит %1 байт, больше, чем бывает у списка записей").arg(file.size())};
    }
    JsonReading::FileBytes bytes = JsonReading::readForParsing(file);
    if (file.error() != QFileDevice::NoError) return Unreadable{file.errorString()};
    file.close();

    const QByteArray view = bytes.view();
    Decoded decoded = decodeWith(view, options, &bytes);
    if (!decoded.damaged) return std::move(decoded.read);
    const bool kept = keepBroken(path, view);
    SaveSteps::reached("library: damaged file copied");
    if (auto* loaded = std::get_if<Loaded>(&decoded.read)) {
        journalDamage(*loaded);
        if (loaded->gravesLost)
            Trace::write(Trace::Kind::failure,
                         QStringLiteral("библиотека: список удалённых записей не прочитался - копия файла "
                                        "отложена рядом"));
        // Without a copy, the next save would drop what could not be read for good.
        if (!kept)
            return Unreadable{
                QStringLiteral("часть записей не прочиталась, а копию файла отложить не удалось")};
    }
    return std::move(decoded.read);
}

QString previousAsideName(const QDateTime& written) {
    return QStringLiteral("proto-library.previous-%1.json").arg(written.toSecsSinceEpoch());
}

QString keepPreviousAside(const QDateTime& written) {
    return AtomicFile::keepAside(previousCopyPath(), QStringLiteral("proto-library.previous-"),
                                 QString::number(written.toSecsSinceEpoch()), QStringLiteral(".json"));
}

std::optional<PreviousCopy> readPrevious(const LoadOptions& options) {
    const QString path = previousCopyPath();
    const FileBounds::Read read = FileBounds::read(path, FileBounds::Holds::library);
    if (!read.isRead()) return std::nullopt;
    Decoded decoded = decode(read.bytes, options);
    auto* loaded = std::get_if<Loaded>(&decoded.read);
    if (!loaded || loaded->items.isEmpty()) return std::nullopt;
    return PreviousCopy{QFileInfo(path).lastModified(), std::move(*loaded)};
}

} // namespace sorvel::proto::LibraryStore
