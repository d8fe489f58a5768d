#pragma once

#include "Platform/Audio/FfmpegError.h"

namespace sorvel::recorder {

using platform::checkFfmpeg;
using platform::throwFfmpegError;

} // namespace sorvel::recorder
