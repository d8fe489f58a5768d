/*
 * Checks how a failed file call's errno becomes a Cocoa file error code, and what a FileError
 * built from it reports. The code depends on both the errno and the direction of access, so the
 * table runs each errno through reading and writing.
 */
#include "Platform/Files/FileError.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

using sorvel::platform::cocoaFileCode;
using sorvel::platform::FileAccess;
using sorvel::platform::FileError;
namespace Code = sorvel::platform::CocoaFileCode;

TEST(FileErrorTest, ErrnoMapsToTheCocoaCodeOfItsDirection) {
    struct Case {
        int error;
        int reading;
        int writing;
    };
    // ENOENT and similar errors have a code for each direction. EEXIST, ENOTEMPTY, EROFS and
    // ENOSPC give their write code even when reading. EIO stands for errors without a code of
    // their own and falls back to the unknown code of its direction.
    const Case cases[] = {
        {ENOENT, Code::readNoSuchFile, Code::noSuchFile},
        {ENOTDIR, Code::readNoSuchFile, Code::noSuchFile},
        {EACCES, Code::readNoPermission, Code::writeNoPermission},
        {EPERM, Code::readNoPermission, Code::writeNoPermission},
        {EEXIST, Code::writeFileExists, Code::writeFileExists},
        {ENOTEMPTY, Code::writeFileExists, Code::writeFileExists},
        {EROFS, Code::writeVolumeReadOnly, Code::writeVolumeReadOnly},
        {ENOSPC, Code::writeOutOfSpace, Code::writeOutOfSpace},
        {ENAMETOOLONG, Code::readInvalidFileName, Code::writeInvalidFileName},
        {EIO, Code::readUnknown, Code::writeUnknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cocoaFileCode(c.error, FileAccess::reading), c.reading) << "errno " << c.error;
        EXPECT_EQ(cocoaFileCode(c.error, FileAccess::writing), c.writing) << "errno " << c.error;
    }
}

TEST(FileErrorTest, CarriesDomainPathAndCause) {
    const FileError error(EACCES, "/home/a/Заметки", FileAccess::writing);
    EXPECT_EQ(error.domain(), "NSCocoaErrorDomain");
    EXPECT_EQ(error.code(), Code::writeNoPermission);
    EXPECT_EQ(error.posixCode(), EACCES);
    EXPECT_EQ(error.path(), "/home/a/Заметки");
    EXPECT_EQ(error.userText(), "Нет доступа.");
    // The trace is the path, the user text and the errno number; 13 is EACCES on Linux.
    EXPECT_EQ(error.traceText(), "/home/a/Заметки: Нет доступа. (errno 13)");
    // An errno outside the table still says what the system says.
    EXPECT_FALSE(FileError(EIO, "/x", FileAccess::reading).userText().isEmpty());
}

} // namespace
