/*
 * Carries out reads, writes, creates, renames, moves and trashing for notes, and turns platform
 * errors into VaultFileError through map. New notes and both kinds of kept version go through
 * createNoteFile, and new folders through createFolder; both cleanse the name, make the parent
 * folder and let createUnique look for a free name. rename and move aim at one exact name instead
 * and fail when it is taken. The class holds no state, so whatever it knows of the disk is asked
 * anew in each call.
 */
#include "VaultFileService.h"

#include "Platform/Files/FileError.h"
#include "Platform/Files/FileSystem.h"
#include "Platform/Files/NoReplace.h"
#include "SorvelStorage/AtomicFile.h"
#include "VaultFileName.h"
#include "VaultTreeBuilder.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace sorvel::vault {
namespace {

using platform::FileAccess;
using platform::FileError;
namespace FileSystem = platform::FileSystem;
namespace NoReplace = platform::NoReplace;

// "/notes//" becomes "/notes", while the root "/" keeps its slash. The comparisons of paths as
// text in rename and move rely on this form.
QString withoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Expects a path without trailing slashes: "/a/b" gives "/a", but "/a/b/" would give "/a/b". An
// item directly under the root gives "/".
QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString joined(const QString& folder, const QString& name) {
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

// The last dot counts, so "a.tar.gz" gives "gz". A dot in first place starts a hidden name, not an
// extension: ".env" gives an empty string.
QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// Makes the item under the first free name, mapping every failure but a taken name.
QString createUnique(const QString& folder, const QString& base, const QString& extension,
                     const std::function<void(const QString& path)>& create) {
    std::optional<QString> made;
    try {
        made = VaultFileName::createFirstFree(folder, base, extension, create);
    } catch (const FileError& error) {
        // The path comes from the error, because the search may have failed on a later candidate
        // than the first.
        throw VaultFileService::map(error, error.path());
    }
    // The error names the plain candidate, which is what the user asked for, not the last numbered
    // or random one.
    if (!made) throw VaultFileError::nameTaken(VaultFileName::candidate(base, extension, 1));
    return *made;
}

// A no-replace move; EEXIST names the item that stands in the way.
void moveWithoutReplacing(const QString& from, const QString& to, const QString& name) {
    try {
        NoReplace::rename(from, to);
    } catch (const FileError& error) {
        // ENOTEMPTY also means that something stands at the destination, so both codes report the
        // name and not an I/O failure.
        if (error.posixCode() == EEXIST || error.posixCode() == ENOTEMPTY)
            throw VaultFileError::nameTaken(name);
        throw VaultFileService::map(error, from);
    }
}

} // namespace

// The codes are compared only within the Cocoa domain, since the same number means something else
// in another one. nameTaken carries just the last path component, the other cases the whole path.
VaultFileError VaultFileService::map(const SorvelError& error, const QString& path) {
    const QString detail = error.userText().isEmpty() ? error.traceText() : error.userText();
    if (error.domain() != QLatin1String("NSCocoaErrorDomain")) return VaultFileError::ioFailure(path, detail);
    switch (error.code()) {
    case platform::CocoaFileCode::noSuchFile:
    case platform::CocoaFileCode::readNoSuchFile:
        return VaultFileError::notFound(path);
    case platform::CocoaFileCode::readNoPermission:
    case platform::CocoaFileCode::writeNoPermission:
        return VaultFileError::permissionDenied(path);
    case platform::CocoaFileCode::writeFileExists:
        return VaultFileError::nameTaken(lastPathComponent(path));
    default:
        return VaultFileError::ioFailure(path, detail);
    }
}

// "Plan.MD" gives "Plan" when "md" is among the visible extensions. An ending that is not among
// them is part of the title and stays, as the "2" of "v1.2" would.
QString VaultFileService::stripKnownExtension(const QString& name) {
    const QString trimmed = name.trimmed();
    const QString extension = extensionOf(trimmed);
    if (!extension.isEmpty() && VaultTreeBuilder::visibleFileExtensions().contains(extension.toLower()))
        return trimmed.left(trimmed.size() - extension.size() - 1);
    return trimmed;
}

void VaultFileService::ensureDirectory(const QString& folder) const {
    try {
        FileSystem::makePath(folder);
    } catch (const FileError& error) {
        throw map(error, folder);
    }
}

QByteArray VaultFileService::readFile(const QString& path) const {
    // A missing file fails the open with ENOENT, which maps to notFound before anything is read.
    try {
        return FileSystem::readAll(path);
    } catch (const FileError& error) {
        throw map(error, path);
    }
}

QString VaultFileService::readNote(const QString& path) const {
    if (std::optional<QString> text = decodeNote(readFile(path))) return *std::move(text);
    throw VaultFileError::notReadableText(path);
}

std::optional<QString> VaultFileService::decodeNote(const QByteArray& bytes) {
    // Strict: QString::fromUtf8 turns bad bytes into U+FFFD, and a later save would then destroy a
    // binary or Latin-1 file. Only a text holding U+FFFD can come from bad bytes, so the bytes are
    // validated just then: far cheaper than a strict decoder for every note.
    const bool withBom = bytes.startsWith("\xEF\xBB\xBF");
    QString text = QString::fromUtf8(QByteArrayView(bytes).sliced(withBom ? 3 : 0));
    // A genuine U+FFFD in the file (bytes EF BF BD) passes, because the bytes are valid. A lone
    // Latin-1 byte E9 also decodes to U+FFFD but fails the check.
    if (text.contains(QChar::ReplacementCharacter) && !bytes.isValidUtf8()) return std::nullopt;
    // fromUtf8 drops a byte-order mark; it stays in the text so a save writes the file back as it was.
    if (withBom) text.prepend(QChar(0xFEFF));
    return text;
}

// No byte-order mark is added, but one that decodeNote kept at the front of the text is encoded
// again as EF BB BF.
void VaultFileService::writeNote(const QString& text, const QString& path) const {
    struct stat info {};
    // stat follows a link, so the mode is that of the file it points to. It is read before the
    // write, while the old file is still in place.
    const bool existed = ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
    try {
        // The mask drops the file type and keeps the permission bits: 0100600 gives 0600. A new
        // note, or a path that is no regular file, gets 0644.
        AtomicFile::write(
            path, text.toUtf8(),
            {.mode = existed ? mode_t(info.st_mode & 07777) : mode_t(0644), .createFolder = false});
    } catch (const ForeignError& error) {
        // The code is wrapped again as a FileError of a write, so a failed save is sorted by the
        // same mapping as the other operations.
        throw map(FileError(error.code(), path, FileAccess::writing), path);
    }
}

std::optional<QDateTime> VaultFileService::modificationDate(const QString& path) const {
    return FileSystem::modificationDate(path);
}

QString VaultFileService::createNote(const QString& folder, const QString& name,
                                     const QString& contents) const {
    return createNoteFile(folder, name, contents.toUtf8());
}

QString VaultFileService::createNote(const QString& folder, const QString& name, const QString& contents,
                                     const std::function<void(const QString& path)>& claim) const {
    return createNoteFile(folder, name, contents.toUtf8(), claim);
}

// The bytes go to disk undecoded, so even a version that readNote would refuse can be kept.
QString VaultFileService::keepOutsideVersion(const QString& path, const QByteArray& bytes) const {
    const QString stem = withoutLastExtension(lastPathComponent(path));
    return createNoteFile(parentOf(withoutTrailingSlash(path)), stem + outsideVersionSuffix, bytes);
}

QString VaultFileService::keepOwnVersion(const QString& path, const QByteArray& bytes) const {
    const QString stem = withoutLastExtension(lastPathComponent(path));
    return createNoteFile(parentOf(withoutTrailingSlash(path)), stem + ownVersionSuffix, bytes);
}

// The known extension comes off before "md" is added, or "Plan.md" would turn into "Plan.md.md".
QString VaultFileService::createNoteFile(const QString& folder, const QString& name, const QByteArray& bytes,
                                        const std::function<void(const QString& path)>& claim) const {
    const QString parent = withoutTrailingSlash(folder);
    const QString base = VaultFileName::sanitize(stripKnownExtension(name), QStringLiteral("Без названия"));
    ensureDirectory(parent);
    return createUnique(parent, base, QStringLiteral("md"),
                        [&](const QString& path) {
                            // When the file turns out to exist after all, the search goes on and
                            // `claim` hears the next path too. Only the last path it was told is
                            // the file made, so a caller must let a later call override an earlier
                            // one.
                            if (claim) claim(path);
                            NoReplace::createFile(path, bytes);
                        });
}

QString VaultFileService::createFolder(const QString& parent, const QString& name) const {
    const QString into = withoutTrailingSlash(parent);
    const QString base = VaultFileName::sanitize(name, QStringLiteral("Новая папка"));
    ensureDirectory(into);
    // The empty extension adds no dot, so copies read "Новая папка (2)". Unlike a note's, the
    // folder's name keeps an ending such as ".md".
    return createUnique(into, base, QString(), [](const QString& path) { NoReplace::createDirectory(path); });
}

QString VaultFileService::rename(const QString& item, const QString& name) const {
    const QString path = withoutTrailingSlash(item);
    // Links are followed, as the question "is this a folder" is asked of a file manager.
    const bool folder = FileSystem::isDirectory(path);
    // The empty fallback makes a name with nothing usable in it detectable; a rename must not
    // invent a title.
    const QString sanitized = VaultFileName::sanitize(folder ? name : stripKnownExtension(name), QString());
    if (sanitized.isEmpty()) throw VaultFileError::invalidName(name);
    QString finalName = sanitized;
    if (!folder) {
        const QString own = extensionOf(lastPathComponent(path));
        // A file without an extension gets "md". "a.txt" renamed to "b.md" becomes "b.txt" when
        // "md" is a known extension.
        const QString suffix = QLatin1Char('.') + (own.isEmpty() ? QStringLiteral("md") : own);
        // sanitize allowed the base 255 bytes by itself, so it is fitted again to leave room for
        // the extension.
        finalName = VaultFileName::fitted(sanitized, suffix) + suffix;
    }
    const QString destination = joined(parentOf(path), finalName);
    // Must precede the existence check, which would find the item itself and call its own name
    // taken.
    if (destination == path) return path;
    // Gives the usual answer early; the no-replace move below covers a name taken after this
    // check.
    if (FileSystem::exists(destination)) throw VaultFileError::nameTaken(finalName);
    moveWithoutReplacing(path, destination, finalName);
    return destination;
}

QString VaultFileService::move(const QString& item, const QString& destinationFolder) const {
    const QString path = withoutTrailingSlash(item);
    const QString folder = withoutTrailingSlash(destinationFolder);
    const bool itemIsFolder = FileSystem::isDirectory(path);
    // An item dropped on itself or on the folder it is already in stays put, and that is no error.
    if (folder == path || parentOf(path) == folder) return path;
    // The added slash keeps siblings apart: "/n/ab" is not inside "/n/a", but "/n/a/b" is.
    if (itemIsFolder && folder.startsWith(path + QLatin1Char('/')))
        throw VaultFileError::invalidDestination(folder);
    // Comes after the checks, so a refused destination leaves no new folder behind.
    ensureDirectory(folder);
    const QString name = lastPathComponent(path);
    const QString destination = joined(folder, name);
    if (FileSystem::exists(destination)) throw VaultFileError::nameTaken(name);
    moveWithoutReplacing(path, destination, name);
    return destination;
}

platform::TrashEntry VaultFileService::trash(const QString& item) const {
    const QString path = withoutTrailingSlash(item);
    // A missing item is reported as notFound before the trash is touched.
    if (!FileSystem::exists(path)) throw VaultFileError::notFound(path);
    try {
        return platform::Trash::trash(path);
    } catch (const FileError& error) {
        throw map(error, path);
    }
}

} // namespace sorvel::vault
