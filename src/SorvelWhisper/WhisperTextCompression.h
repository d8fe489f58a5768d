#pragma once

#include <QString>

namespace sorvel::whisper::WhisperTextCompression {

// UTF-8 length over its raw DEFLATE length (no zlib header, level 5); infinite when the text
// cannot be compressed. Short texts thereby keep the ratios the thresholds were chosen for.
float compressionRatio(const QString& text);
// The same once DEFLATE has seen another text (its preset dictionary): a text that only repeats
// that one compresses as far as a text repeating itself would.
float compressionRatio(const QString& text, const QString& seen);

} // namespace sorvel::whisper::WhisperTextCompression
