#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::platform {

// Foundation's file error codes, the vocabulary callers of the file layer switch on.
namespace CocoaFileCode {
constexpr int noSuchFile = 4;
constexpr int readUnknown = 256;
constexpr int readNoPermission = 257;
constexpr int readInvalidFileName = 258;
constexpr int readNoSuchFile = 260;
constexpr int readTooLarge = 263;
constexpr int writeUnknown = 512;
constexpr int writeNoPermission = 513;
constexpr int writeInvalidFileName = 514;
constexpr int writeFileExists = 516;
constexpr int writeOutOfSpace = 640;
constexpr int writeVolumeReadOnly = 642;
} // namespace CocoaFileCode

// Whether a failed call read or changed the file system: the same errno maps to a reading or a
// writing code, as Foundation reports them.
enum class FileAccess { reading, writing };

// The one errno → Cocoa code table.
int cocoaFileCode(int error, FileAccess access);

// A failed file-system call, in the Cocoa error domain with the errno it came from, the path it
// concerned and a Russian description of the cause.
class FileError final : public SorvelError {
public:
    FileError(int error, QString path, FileAccess access);

    [[nodiscard]] QString typeName() const override { return QStringLiteral("Platform.FileError"); }
    [[nodiscard]] QString domain() const override { return QStringLiteral("NSCocoaErrorDomain"); }
    [[nodiscard]] int code() const override { return m_code; }
    // The cause alone, without the path ("Нет доступа.").
    [[nodiscard]] QString userText() const override;
    // "<path>: <cause> (errno <n>)"
    [[nodiscard]] QString traceText() const override;

    [[nodiscard]] int posixCode() const { return m_errno; }
    [[nodiscard]] const QString& path() const { return m_path; }

private:
    int m_errno;
    int m_code;
    QString m_path;
};

} // namespace sorvel::platform
