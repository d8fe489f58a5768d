#pragma once

#include <QString>

namespace sorvel::proto::SorvelLink {

// Characters phone-sent text may not carry into a file name, a title, a journal line or the
// view: every control (Cc) and format character (Cf: the bidirectional marks, embeddings,
// overrides and isolates that turn text around on screen, the invisible joiners and tags), the
// line and paragraph separators, which would forge lines, and the characters that draw nothing
// yet are neither: the Hangul fillers, the combining grapheme joiner and the Braille blank. A
// variation selector is one of them when it stands alone, with nothing before it that it could
// vary (previous: the code point before it, 0 at the start).
[[nodiscard]] bool isControl(char32_t c, char32_t previous = 0);

// The text with every such character replaced by a space.
[[nodiscard]] QString plain(const QString& text);

} // namespace sorvel::proto::SorvelLink
