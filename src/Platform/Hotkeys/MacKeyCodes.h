#pragma once

#include <cstdint>
#include <optional>

namespace sorvel::platform::MacKeyCodes {

// Stored key codes keep the Mac's virtual key numbers (A = 0, Space = 49, Escape = 53, …), so a
// stored combination means the same key on every system; the keyboard here speaks evdev codes
// (an X keycode less 8). Keys without a counterpart on either side answer none.
std::optional<std::uint16_t> evdevCode(std::uint16_t macKeyCode);
std::optional<std::uint16_t> macKeyCode(std::uint16_t evdevCode);

// The modifier flags of a stored combination, as the Mac's event flags carry them.
inline constexpr std::uint32_t shiftFlag = 0x20000;
inline constexpr std::uint32_t controlFlag = 0x40000;
inline constexpr std::uint32_t optionFlag = 0x80000;
inline constexpr std::uint32_t commandFlag = 0x100000;

} // namespace sorvel::platform::MacKeyCodes
