#pragma once

#include <QString>

namespace sorvel::proto::SorvelLink {

// Characters phone-sent text may not carry into a file name, a title, a journal line or the
// view: C0 and C1 controls, DEL, the line and paragraph separators (they would forge lines), and
// the bidirectional embeddings, overrides and isolates (they would turn text around on screen).
[[nodiscard]] bool isControl(char16_t c);

// The text with every such character replaced by a space.
[[nodiscard]] QString plain(const QString& text);

} // namespace sorvel::proto::SorvelLink
