/*
 * Translates an errno into a Cocoa file code and a Russian text for the user, both from one table.
 * FileError settles its code when it is made, from the errno and the kind of access, and builds
 * its texts on request. An errno without a row still gets a general code and the system's own
 * wording.
 */
#include "FileError.h"

#include <cerrno>
#include <cstring>

namespace sorvel::platform {
namespace {

// One errno with its code for each kind of access. The two codes may be equal, as for EEXIST,
// where the reading side also gives writeFileExists.
struct Row {
    int error;
    int readingCode;
    int writingCode;
    const char* description;
};

// clang-format off
constexpr Row kTable[] = {
    {ENOENT,       CocoaFileCode::readNoSuchFile,      CocoaFileCode::noSuchFile,           "Нет такого файла или папки."},
    {ENOTDIR,      CocoaFileCode::readNoSuchFile,      CocoaFileCode::noSuchFile,           "Часть пути не папка."},
    {EACCES,       CocoaFileCode::readNoPermission,    CocoaFileCode::writeNoPermission,    "Нет доступа."},
    {EPERM,        CocoaFileCode::readNoPermission,    CocoaFileCode::writeNoPermission,    "Операция не разрешена."},
    {EEXIST,       CocoaFileCode::writeFileExists,     CocoaFileCode::writeFileExists,      "Элемент с таким именем уже есть."},
    {ENOTEMPTY,    CocoaFileCode::writeFileExists,     CocoaFileCode::writeFileExists,      "Папка с таким именем уже есть и не пуста."},
    {EROFS,        CocoaFileCode::writeVolumeReadOnly, CocoaFileCode::writeVolumeReadOnly,  "Диск доступен только для чтения."},
    {ENOSPC,       CocoaFileCode::writeOutOfSpace,     CocoaFileCode::writeOutOfSpace,      "На диске не осталось места."},
    {EDQUOT,       CocoaFileCode::writeOutOfSpace,     CocoaFileCode::writeOutOfSpace,      "Превышена квота диска."},
    {ENAMETOOLONG, CocoaFileCode::readInvalidFileName, CocoaFileCode::writeInvalidFileName, "Слишком длинное имя."},
    {EFBIG,        CocoaFileCode::readTooLarge,        CocoaFileCode::writeOutOfSpace,      "Файл слишком большой."},
    {EXDEV,        CocoaFileCode::readUnknown,         CocoaFileCode::writeUnknown,         "Нельзя перенести элемент на другой диск."},
    {EBUSY,        CocoaFileCode::readUnknown,         CocoaFileCode::writeUnknown,         "Элемент занят: к нему подключён диск."},
    {EOPNOTSUPP,   CocoaFileCode::readUnknown,         CocoaFileCode::writeUnknown,         "Файловая система не поддерживает эту операцию."},
};
// clang-format on

const Row* rowFor(int error) {
    // The first match wins, so a second row for the same errno would have no effect. The pointer
    // stays valid, as the table lasts as long as the program.
    for (const Row& row : kTable)
        if (row.error == error) return &row;
    return nullptr;
}

} // namespace

// The access picks the column: EFBIG gives readTooLarge when reading but writeOutOfSpace when
// writing. An errno outside the table, such as EIO, gives readUnknown or writeUnknown.
int cocoaFileCode(int error, FileAccess access) {
    if (const Row* row = rowFor(error))
        return access == FileAccess::reading ? row->readingCode : row->writingCode;
    return access == FileAccess::reading ? CocoaFileCode::readUnknown : CocoaFileCode::writeUnknown;
}

FileError::FileError(int error, QString path, FileAccess access)
    : m_errno(error)
    , m_code(cocoaFileCode(error, access))
    , m_path(std::move(path)) {}

QString FileError::userText() const {
    if (const Row* row = rowFor(m_errno)) return QString::fromUtf8(row->description);
    // The system's text comes in the locale's encoding, unlike the table's UTF-8.
    return QString::fromLocal8Bit(std::strerror(m_errno));
}

QString FileError::traceText() const {
    // ENOENT on /tmp/a gives "/tmp/a: Нет такого файла или папки. (errno 2)"; the number stays
    // exact even where several errnos share a code.
    return m_path + QStringLiteral(": ") + userText() + QStringLiteral(" (errno ") +
           QString::number(m_errno) + QLatin1Char(')');
}

} // namespace sorvel::platform
