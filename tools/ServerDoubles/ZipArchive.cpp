/*
 * Writes zip archives through libarchive, either into memory or to a file, and computes SHA-256
 * digests of bytes and files. Both ways of writing share addEntries(), which decides each entry's
 * kind and feeds its contents to the writer; they differ in where the bytes go and in whether
 * in-memory entries are deflated. Failures that are detected come out as std::runtime_error naming
 * the entry or path.
 */
#include "ZipArchive.h"

#include <QCryptographicHash>
#include <QFile>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <stdexcept>

namespace sorvel::doubles {
namespace {

// Files are copied in pieces of 1 MiB, so a large model is not held in memory: 2.5 MiB take three
// reads.
constexpr qint64 piece = 1 << 20;

// The callback libarchive hands its output to; returning the full size tells it that nothing is
// left to write again.
la_ssize_t appendBytes(archive*, void* buffer, const void* data, size_t size) {
    static_cast<QByteArray*>(buffer)->append(static_cast<const char*>(data), qsizetype(size));
    return la_ssize_t(size);
}

using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

// Libarchive's codes are negative and fall with severity, so a warning (-20) passes while a failed
// entry (-25) or a fatal error (-30) throws. The fixed text stands in when the writer has no
// message.
void check(archive* writer, int status, const QString& what) {
    if (status < ARCHIVE_WARN)
        throw std::runtime_error(what.toStdString() + ": " +
                                 (archive_error_string(writer) ?: "archive error"));
}

// Entries given in memory are deflated or stored as asked.
void addEntries(archive* writer, const std::vector<ZipEntry>& entries, bool deflated) {
    // The first matching kind wins: a link target, then a name ending in "/", then a path on disk,
    // and otherwise the bytes in memory, which may be empty.
    for (const ZipEntry& item : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            archive_entry_free);
        const QByteArray name = item.name.toUtf8();
        archive_entry_set_pathname(entry.get(), name.constData());
        if (item.symlinkTarget) {
            const QByteArray target = item.symlinkTarget->toUtf8();
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_perm(entry.get(), 0777);
            archive_entry_set_symlink(entry.get(), target.constData());
            check(writer, archive_write_header(writer, entry.get()), item.name);
        } else if (item.name.endsWith(QLatin1Char('/'))) {
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
            check(writer, archive_write_header(writer, entry.get()), item.name);
        } else if (!item.sourcePath.isEmpty()) {
            QFile source(item.sourcePath);
            if (!source.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read " + item.sourcePath.toStdString());
            // A file on disk is a model's weights, which do not shrink: deflating a real model took
            // most of the time of a test that served it.
            check(writer, archive_write_zip_set_compression_store(writer), item.name);
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            // The zip entry's size is declared in the header, ahead of the data.
            archive_entry_set_size(entry.get(), source.size());
            check(writer, archive_write_header(writer, entry.get()), item.name);
            while (!source.atEnd()) {
                const QByteArray data = source.read(piece);
                // Nothing read before the end of the file means a read error; without this throw
                // the loop would never finish.
                if (data.isEmpty()) throw std::runtime_error("cannot read " + item.sourcePath.toStdString());
                // A negative result is passed on as fatal, so check() throws with the writer's own
                // message.
                if (archive_write_data(writer, data.constData(), size_t(data.size())) < 0)
                    check(writer, ARCHIVE_FATAL, item.name);
            }
        } else {
            // The compression setting stays on the writer from one entry to the next, so it is set
            // again for each file, before its header; otherwise bytes following a file from disk
            // would be stored as well.
            check(writer, deflated ? archive_write_zip_set_compression_deflate(writer) : archive_write_zip_set_compression_store(writer),
                  item.name);
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_size(entry.get(), item.data.size());
            check(writer, archive_write_header(writer, entry.get()), item.name);
            archive_write_data(writer, item.data.constData(), size_t(item.data.size()));
        }
    }
}

} // namespace

QByteArray ZipArchive::make(const std::vector<ZipEntry>& entries) {
    // Declared before the writer, so it outlives it: freeing the writer after an exception can
    // still send output to this buffer.
    QByteArray bytes;
    Writer writer(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(writer.get());
    archive_write_open(writer.get(), &bytes, nullptr, appendBytes, nullptr);
    addEntries(writer.get(), entries, true);
    // Closing writes the zip's central directory, so the bytes are complete only after this call.
    archive_write_close(writer.get());
    return bytes;
}

// The archive grows under a ".partial" name and takes its real name only once closed, so a
// half-written file never appears at the path. If adding or closing fails, the partial file is
// removed and the error passed on.
void ZipArchive::write(const QString& path, const std::vector<ZipEntry>& entries) {
    const QString partial = path + QStringLiteral(".partial");
    const QByteArray partialName = QFile::encodeName(partial);
    {
        // The inner block frees the writer, and with it the open file, before the rename.
        Writer writer(archive_write_new(), archive_write_free);
        archive_write_set_format_zip(writer.get());
        check(writer.get(), archive_write_open_filename(writer.get(), partialName.constData()), partial);
        try {
            addEntries(writer.get(), entries, false);
            check(writer.get(), archive_write_close(writer.get()), partial);
        } catch (...) {
            QFile::remove(partial);
            throw;
        }
    }
    // QFile::rename does not overwrite, so an earlier archive has to go first.
    QFile::remove(path);
    if (!QFile::rename(partial, path)) throw std::runtime_error("cannot write " + path.toStdString());
}

// Gives 64 lower-case hex digits, for empty input too.
QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString sha256OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashes straight from the open file instead of loading it whole; false means it could not be
    // read to the end. The result has the same form as sha256Hex().
    if (!hash.addData(&file)) throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace sorvel::doubles
