#pragma once

#include <QString>

namespace sorvel::proto::Clipboard {

// Puts the text, trimmed, on the clipboard as plain text and shows the notice; a text of only
// blanks and line breaks leaves the clipboard alone and says "Копировать нечего". Main thread.
// With a refusal text, a clipboard that does not give the text back shows that instead.
void put(const QString& text, const QString& notice, const QString& refused = {});

} // namespace sorvel::proto::Clipboard
