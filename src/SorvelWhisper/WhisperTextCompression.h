#pragma once

#include <QString>

namespace sorvel::whisper::WhisperTextCompression {

// UTF-8 length over its raw DEFLATE length (no zlib header, level 5); infinite when the text
// cannot be compressed. Short texts thereby keep the ratios the thresholds were chosen for.
float compressionRatio(const QString& text);
// The same once DEFLATE has seen another text (its preset dictionary): a text that only repeats
// that one compresses as far as a text repeating itself would.
float compressionRatio(const QString& text, const QString& seen);
// The ratio of the text's second half: a loop the model fell into after words of its own shows
// there before it shows in the whole («…to a Council-hei-na-hei-na-hei-na…» up to the cap, 2.0
// as a whole and 4.1 in its second half; whisper-tiny's «…say it after me ready. Ready. Ready.
// Ready. Ready. Ready.» 1.6 and 2.9).
float endCompressionRatio(const QString& text);
// Whether the text, or its second half, compresses past the threshold.
bool repeatsItself(const QString& text, double threshold);

} // namespace sorvel::whisper::WhisperTextCompression
