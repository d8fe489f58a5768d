#pragma once

#include "Dictation/HotCombo.h"
#include "Dictation/HotkeyAction.h"

#include <QString>
#include <optional>

namespace sorvel::proto::HotkeyClash {

// What a menu combination would collide with outside the shortcut store, whose own actions give
// theirs up: a window command whose keys never move (the editing keys of text fields among them),
// or the dictation key, held in every program. The editor refuses such a combination with this
// text, naming what holds it; none when the combination is free of both.
std::optional<QString> refusal(const HotkeyCombo& combo, const HotCombo& dictation);

// Whether pressing the combination also presses the dictation key: a dictation key of modifiers
// alone starts with any combination that holds them all, one with a key only with its very keys.
// A key of one side's modifier leaves the other side's free.
bool pressesDictation(const HotkeyCombo& combo, const HotCombo& dictation);

} // namespace sorvel::proto::HotkeyClash
