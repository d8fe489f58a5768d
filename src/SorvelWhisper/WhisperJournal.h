#pragma once

#include <QString>
#include <functional>

namespace sorvel::whisper {

// Where speech recognition's journal lines go. The journal lives above this module, so the
// program that owns it installs the writer; without one, lines are dropped.
namespace WhisperJournal {

// Any thread; replaces the writer (an empty function removes it).
void setSink(std::function<void(const QString&)> sink);
void write(const QString& line);

} // namespace WhisperJournal
} // namespace sorvel::whisper
