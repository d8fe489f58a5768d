/*
 * Builds decoding options from the struct's own defaults, with only the language taken from the
 * configuration.
 */
#include "WhisperDecodingOptions.h"

namespace sorvel::whisper {

WhisperDecodingOptions WhisperDecodingOptions::make(const WhisperRuntimeConfiguration& configuration) {
    WhisperDecodingOptions options;
    options.language = configuration.engineLanguage();
    return options;
}

} // namespace sorvel::whisper
