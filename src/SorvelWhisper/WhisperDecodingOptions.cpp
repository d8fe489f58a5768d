#include "WhisperDecodingOptions.h"

namespace sorvel::whisper {

WhisperDecodingOptions WhisperDecodingOptions::make(const WhisperRuntimeConfiguration& configuration) {
    WhisperDecodingOptions options;
    options.language = configuration.languageCode.value_or(QStringLiteral("ru"));
    return options;
}

} // namespace sorvel::whisper
