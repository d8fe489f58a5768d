#pragma once

#include <QString>

namespace sorvel::whisper::WhisperTextCompression {

// UTF-8 length over its raw DEFLATE length (no zlib header, level 5); infinite when the text
// cannot be compressed. Short texts thereby keep the ratios the thresholds were chosen for.
float compressionRatio(const QString& text);

} // namespace sorvel::whisper::WhisperTextCompression
