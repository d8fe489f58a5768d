#pragma once

#include <QString>

namespace sorvel::whisper::WhisperTranscriptSanitizer {

// Recognizer text to transcript text: no special tokens, quote markers or stray breaks, single
// spaces, no space before punctuation, paragraphs separated by one blank line.
QString sanitize(const QString& text);
// Whether a word or text ends a sentence: its last mark, trailing spaces aside, is . ? ! or ….
bool endsSentence(const QString& text);

} // namespace sorvel::whisper::WhisperTranscriptSanitizer
