/*
 * Turns negative FFmpeg results into a ForeignError naming the failed step; zero and positive
 * results, which many FFmpeg calls use for counts, pass without effect.
 */
#include "FfmpegError.h"

#include "SorvelStorage/SorvelError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace sorvel::platform {

void throwFfmpegError(int code, const QString& step) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    throw ForeignError(QStringLiteral("ffmpeg"), code, step + QStringLiteral(": ") + QString::fromUtf8(text));
}

void checkFfmpeg(int result, const char* step) {
    if (result < 0) throwFfmpegError(result, QString::fromLatin1(step));
}

} // namespace sorvel::platform
