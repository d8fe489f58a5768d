#pragma once

#include <QString>

namespace sorvel::proto::SorvelLink {

// Characters phone-sent text may not carry into a file name, a title, a journal line or the
// view: every control (Cc) and format character (Cf: the bidirectional marks, embeddings,
// overrides and isolates that turn text around on screen, the invisible joiners and tags), and
// the line and paragraph separators, which would forge lines.
[[nodiscard]] bool isControl(char32_t c);

// The text with every such character replaced by a space.
[[nodiscard]] QString plain(const QString& text);

} // namespace sorvel::proto::SorvelLink
