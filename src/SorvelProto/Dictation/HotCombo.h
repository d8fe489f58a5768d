#pragma once

#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace sorvel::proto {

// The dictation combination: modifiers held together, optionally with one ordinary key, or one
// physical modifier key of one side. Keys and flags keep the Mac's numbers (the stored form);
// control is Ctrl, option Alt, shift Shift, command Super.
struct HotCombo {
    static constexpr std::uint32_t function = 0x800000, control = 0x40000, option = 0x80000, shift = 0x20000,
                                   command = 0x100000;
    static constexpr std::uint32_t mask = function | control | option | shift | command;
    // Shift, Control, Option and Command: what a combination with a key needs.
    static constexpr std::uint32_t typingModifiers = control | option | shift | command;

    std::uint32_t flags = control | option;
    std::optional<std::uint16_t> key;
    std::optional<QString> keyName;
    std::optional<std::uint16_t> side;

    friend bool operator==(const HotCombo&, const HotCombo&) = default;

    // The five modifiers in display order with their names.
    static const std::array<std::pair<std::uint32_t, const char*>, 5> known;
    static QString sideName(std::uint16_t side);

    [[nodiscard]] int count() const;
    [[nodiscard]] QString label() const;

    // From the four stored values; anything missing, of the wrong type or out of range restores
    // the default.
    static HotCombo fromStored(const QVariant& combo, const QVariant& key, const QVariant& keyName,
                               const QVariant& side);
    // From the standard defaults.
    static HotCombo restored();
    // Writes all four keys.
    void store() const;
};

} // namespace sorvel::proto
