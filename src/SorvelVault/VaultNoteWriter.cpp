/*
 * Turns a note into a file at most once per entity and notes root. A write checks the ledger
 * first, then makes the folder, creates the file under a free name and only then records it. File
 * errors from the folder and file steps leave as VaultWriteError through one mapping.
 */
#include "VaultNoteWriter.h"

#include "Platform/Files/FileError.h"
#include "Platform/Files/FileSystem.h"
#include "Platform/Files/NoReplace.h"
#include "VaultFileName.h"
#include "VaultNode.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

namespace sorvel::vault {
namespace {

// Makes the path absolute and tidies it as text, so /a/./b and /a/b count as one root; links are
// not resolved.
QString standardised(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString describe(const SorvelError& error) {
    return error.userText().isEmpty() ? error.traceText() : error.userText();
}

} // namespace

QString VaultWriteOutcome::reason() const {
    switch (kind) {
    case Kind::written:
        return QStringLiteral("written");
    case Kind::skippedAlreadyWritten:
        return QStringLiteral("already_written");
    case Kind::skippedNoContent:
        return QStringLiteral("no_content");
    case Kind::disabled:
        return QStringLiteral("disabled");
    }
    return {};
}

VaultNoteWriter::VaultNoteWriter(VaultLocationStore location, VaultWriteLedger ledger,
                                 std::function<QDateTime()> now)
    : m_location(std::move(location))
    , m_ledger(std::move(ledger))
    , m_now(std::move(now)) {}

// Permission is tested first, so isRoot only chooses between the two remaining errors.
VaultWriteError VaultNoteWriter::mapError(const SorvelError& error, const QString& path, bool isRoot) {
    if (error.domain() == QLatin1String("NSCocoaErrorDomain") &&
        (error.code() == platform::CocoaFileCode::readNoPermission ||
         error.code() == platform::CocoaFileCode::writeNoPermission))
        return VaultWriteError::permissionDenied(path);
    return isRoot ? VaultWriteError::rootUnavailable(path, describe(error))
                  : VaultWriteError::ioFailure(path, describe(error));
}

VaultWriteOutcome VaultNoteWriter::writeOnce(VaultNoteKind kind, const QString& entityID, const VaultFolder& folder,
                                             const QString& baseName, const QString& markdown) {
    // Held from the ledger check to the new record: otherwise two calls for one entity could both
    // find no record and both write.
    std::lock_guard guard(m_lock);
    if (!VaultWriteLedger::isValidEntityID(entityID)) throw VaultWriteError::invalidEntityID(entityID);
    const QString root = m_location.rootURL();
    const QString rootPath = standardised(root);
    const std::optional<VaultWriteRecord> previous = m_ledger.record(kind, entityID);
    if (previous) {
        // A record that names no root counts as written here: the current root is added to it and
        // no file is made.
        if (previous->rootPaths.isEmpty()) {
            m_ledger.remember(kind, entityID, previous->adding(rootPath));
            return VaultWriteOutcome::skippedAlreadyWritten(previous->relativePath);
        }
        if (previous->knows(rootPath)) return VaultWriteOutcome::skippedAlreadyWritten(previous->relativePath);
    }

    // Reached with no record, or with one that names only other roots; the entity then gets a
    // further note under this root.
    const QString folderPath = folder.url(root);
    try {
        platform::FileSystem::makePath(folderPath);
    } catch (const platform::FileError& error) {
        throw mapError(error, folderPath, true);
    }
    const QString stem = VaultFileName::sanitize(baseName, VaultNoteKinds::fallbackName(kind));
    const QByteArray bytes = markdown.toUtf8();
    std::optional<QString> file;
    try {
        // Made whole beside the name and linked into place: a file that appeared under the name
        // since the check makes the next name be taken instead.
        file = VaultFileName::createFirstFree(folderPath, stem, QStringLiteral("md"), [&](const QString& path) {
            platform::NoReplace::createFile(path, bytes);
        });
    } catch (const platform::FileError& error) {
        throw mapError(error, error.path(), false);
    }
    // No name was free, so the error is built here as "already exists" and names one candidate
    // path.
    if (!file) {
        const QString path = folderPath + QLatin1Char('/') + VaultFileName::candidate(stem, QStringLiteral("md"), 1);
        throw mapError(platform::FileError(EEXIST, path, platform::FileAccess::writing), path, false);
    }

    VaultWriteRecord record;
    QStringList components = folder.components();
    components.append(lastPathComponent(*file));
    record.relativePath = components.join(QLatin1Char('/'));
    record.writtenAt = m_now();
    // Earlier roots are kept: after /a, a write under /b records /b, /a, so going back to /a is
    // skipped. The relative path is then the newest note's, not that of the one under /a.
    record.rootPaths = QStringList{rootPath} + (previous ? previous->rootPaths : QStringList());
    // Comes last, so an entity whose file could not be created stays unrecorded and can be tried
    // again.
    m_ledger.remember(kind, entityID, record);
    return VaultWriteOutcome::written(*file);
}

} // namespace sorvel::vault
