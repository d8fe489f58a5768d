/*
 * Unpacks a zip archive into a freshly emptied folder through libarchive, checking each entry
 * before anything of it is written. Data moves entry by entry from a reader handle to a disk
 * writer: the header is checked, its paths are moved under the destination, and then the body is
 * copied block by block. Failures surface as exceptions, with the role naming the archive
 * concerned. A separate step finds the real content folder when the archive wrapped everything in
 * one directory.
 */
#include "ModelArchive.h"

#include "ModelMirrorError.h"

#include <QDir>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <filesystem>
#include <memory>
#include <system_error>

namespace sorvel::mirror {
namespace {

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

// libarchive may have no message for the handle, so a fixed text stands in for a null pointer.
QString libraryError(archive* handle) {
    const char* text = archive_error_string(handle);
    return text ? QString::fromUtf8(text).trimmed() : QStringLiteral("libarchive error");
}

// A relative path that stays below its folder: no absolute start, no "..".
bool staysInside(const QString& path) {
    if (path.isEmpty() || path.startsWith(QLatin1Char('/'))) return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    // Compares whole path segments: "a..b" passes, while "a/../b" is refused even though it would
    // resolve inside.
    return !parts.contains(QStringLiteral(".."));
}

// A symbolic link is kept only when its target, read from the link's own folder, stays inside.
bool linkStaysInside(const QString& entryPath, const QString& target) {
    if (target.isEmpty() || target.startsWith(QLatin1Char('/'))) return false;
    const QString parent = QFileInfo(entryPath).path();
    // Resolved as text, without touching the disk. For the entry "model/lib/a", the target "../b"
    // becomes "model/b" and is kept, while "../../../x" becomes "../x" and is refused.
    const QString joined =
        QDir::cleanPath((parent == QLatin1String(".") ? QString() : parent + QLatin1Char('/')) + target);
    return joined != QLatin1String("..") && !joined.startsWith(QStringLiteral("../")) &&
           !joined.startsWith(QLatin1Char('/'));
}

// Always throws, so code after a call to it runs only for entries that passed the test.
void refuse(const QString& role, const QString& name) {
    throw ModelMirrorError::archiveBroken(role, QStringLiteral("запись «") + name +
                                                    QStringLiteral("» указывает за пределы папки"));
}

void prepareDestination(const QString& destination) {
    std::error_code error;
    const std::filesystem::path path(QFile::encodeName(destination).toStdString());
    // symlink_status looks at the link itself, so a dangling link also counts as existing.
    // remove_all then deletes the link and not the folder it points to.
    if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found) {
        std::filesystem::remove_all(path, error);
        if (error) throw ForeignError::fromErrno(error.value(), destination);
    }
    std::filesystem::create_directories(path, error);
    if (error) throw ForeignError::fromErrno(error.value(), destination);
}

void checkEntry(archive_entry* entry, const QString& role) {
    const char* rawName = archive_entry_pathname_utf8(entry);
    // The UTF-8 form is null when the stored name cannot be converted, so the raw bytes are read
    // in the local encoding. If there is no name at all, the string is empty and staysInside
    // refuses it.
    const QString name =
        rawName ? QString::fromUtf8(rawName) : QString::fromLocal8Bit(archive_entry_pathname(entry));
    if (!staysInside(name)) refuse(role, name);
    // A hard link names its target from the archive root, so it follows the entry path's rule; a
    // symbolic link is resolved from its own folder.
    if (const char* hardlink = archive_entry_hardlink(entry);
        hardlink && !staysInside(QString::fromUtf8(hardlink)))
        refuse(role, name);
    if (archive_entry_filetype(entry) == AE_IFLNK) {
        const char* target = archive_entry_symlink(entry);
        if (!target || !linkStaysInside(name, QString::fromUtf8(target))) refuse(role, name);
    }
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
        throw ModelMirrorError::archiveBroken(role, QStringLiteral("запись «") + name +
                                                        QStringLiteral("» не файл и не папка"));
}

// Must follow checkEntry, which would refuse the absolute paths made here. Symbolic link targets
// stay unchanged because they are relative to the link.
void rebase(archive_entry* entry, const QByteArray& destination) {
    archive_entry_set_pathname(entry, (destination + '/' + archive_entry_pathname(entry)).constData());
    if (const char* hardlink = archive_entry_hardlink(entry))
        archive_entry_set_hardlink(entry, (destination + '/' + hardlink).constData());
}

void copyData(archive* reader, archive* writer, const QString& role) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) return;
        // Even a warning ends the extraction here, whereas the header loop tolerates one.
        if (status < ARCHIVE_OK) throw ModelMirrorError::archiveBroken(role, libraryError(reader));
        // Passing the offset on keeps blocks in their place when a file has holes.
        if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_OK)
            throw ModelMirrorError::archiveBroken(role, libraryError(writer));
    }
}

} // namespace

// When this throws, entries already written stay in the destination; the next call clears them
// first. Both handles are freed on either path.
void ModelArchive::extract(const QString& archivePath, const QString& destination, const QString& role) {
    prepareDestination(destination);
    ReadArchive reader(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(reader.get());
    WriteArchive writer(archive_write_disk_new(), archive_write_free);
    // The writer repeats the ".." and symbolic link checks at write time and does not replace
    // existing files. Absolute paths are not barred, since rebase makes every path absolute.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 1 << 16) !=
        ARCHIVE_OK)
        throw ModelMirrorError::archiveBroken(role, libraryError(reader.get()));
    // Cleaning matters because the writer rejects "..", so a destination such as "../models" has
    // to be resolved before it becomes a prefix.
    const QByteArray base = QFile::encodeName(QDir::cleanPath(QFileInfo(destination).absoluteFilePath()));
    archive_entry* entry = nullptr;
    int entries = 0;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        // An archive without entries is an error; otherwise an empty folder would pass for a
        // successful extraction.
        if (status == ARCHIVE_EOF && entries == 0)
            throw ModelMirrorError::archiveBroken(role, QStringLiteral("в архиве нет ни одной записи"));
        if (status == ARCHIVE_EOF) break;
        ++entries;
        if (status < ARCHIVE_WARN) throw ModelMirrorError::archiveBroken(role, libraryError(reader.get()));
        checkEntry(entry, role);
        rebase(entry, base);
        if (archive_write_header(writer.get(), entry) < ARCHIVE_OK)
            throw ModelMirrorError::archiveBroken(role, libraryError(writer.get()));
        if (archive_entry_filetype(entry) == AE_IFREG) copyData(reader.get(), writer.get(), role);
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_OK)
            throw ModelMirrorError::archiveBroken(role, libraryError(writer.get()));
    }
    // Closing can still do delayed work, such as setting directory times, and freeing the handle
    // would drop its error.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        throw ModelMirrorError::archiveBroken(role, libraryError(writer.get()));
}

QString ModelArchive::unwrapSingleDirectory(const QString& folder) {
    // Hidden entries are not listed, so one folder beside a dot file still counts as single. With
    // just "model" inside, the result is its path; with "model" and "readme.txt", or nothing, the
    // folder itself is returned.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    if (entries.size() != 1) return folder;
    const QFileInfo& only = entries.first();
    return only.isDir() ? only.filePath() : folder;
}

} // namespace sorvel::mirror
