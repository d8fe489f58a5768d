#pragma once

#include <QString>

namespace sorvel::proto::SorvelLink {

// Characters phone-sent text may not carry into a file name, a title, a turn of a transcript, a
// journal line or the view: every control (Cc) and format character (Cf: the bidirectional
// marks, embeddings, overrides and isolates that turn text around on screen, the invisible
// joiners and tags), the line and paragraph separators, which would forge lines, every
// default-ignorable code point (Unicode's Default_Ignorable_Code_Point, unassigned ones included:
// what a font is to draw as nothing), and the blanks that draw nothing yet are none of these: the
// Braille blank and the Khitan filler. A variation selector (U+FE00-FE0F, U+E0100-E01EF) is one
// of them only when it stands alone, with nothing before it that it could vary (previous: the
// code point before it, 0 at the start).
[[nodiscard]] bool isControl(char32_t c, char32_t previous = 0);

// The text with every such character replaced by a space.
[[nodiscard]] QString plain(const QString& text);

// The same for text of several lines (a note, a summary's text): its line feeds and tabs stay,
// every other such character is a space.
[[nodiscard]] QString plainLines(const QString& text);

} // namespace sorvel::proto::SorvelLink
