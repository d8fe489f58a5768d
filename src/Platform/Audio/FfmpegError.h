#pragma once

#include <QString>

namespace sorvel::platform {

// An FFmpeg failure as our error: the step that failed, then FFmpeg's own text for the code.
[[noreturn]] void throwFfmpegError(int code, const QString& step);

// Throws for a negative FFmpeg result, as FFmpeg's calls report failure.
void checkFfmpeg(int result, const char* step);

} // namespace sorvel::platform
