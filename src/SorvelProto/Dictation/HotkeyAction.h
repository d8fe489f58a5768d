#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

class QKeyEvent;

namespace sorvel::proto {

// One menu shortcut: a key and the modifiers held with it. The key is empty when the action's
// shortcut was taken away; else a named key ("space", "left", "right", "up", "down", "return",
// "delete") or one character, letters in lower case. The modifier bits are the stored
// vocabulary: shift 2, control 4, option 8, command 16.
struct HotkeyCombo {
    static constexpr std::uint32_t shift = 2;
    static constexpr std::uint32_t control = 4;
    static constexpr std::uint32_t option = 8;
    static constexpr std::uint32_t command = 16;
    static constexpr std::uint32_t allModifiers = shift | control | option | command;

    QString key;
    std::uint32_t modifiers = 0;

    bool operator==(const HotkeyCombo&) const = default;

    [[nodiscard]] bool isEmpty() const { return key.isEmpty(); }
    // One of the keys stored by name ("space" … "delete") rather than as its character.
    static bool isNamedKey(const QString& key);
    // As Linux menus write it: Ctrl, Alt, Shift, then the key ("Ctrl+Shift+R", "Ctrl+Пробел",
    // "Ctrl+←"); "не назначено" for an empty key. Command and control both stand for Ctrl; a
    // combination holding both takes Shift in place of the desktop's Super.
    [[nodiscard]] QString label() const;
    // The same chord for the shortcut map; empty for an empty key.
    [[nodiscard]] QKeySequence sequence() const;
    // The key's Mac virtual key code, as the dictation key stores its key; none for an empty key.
    [[nodiscard]] std::optional<std::uint16_t> macKeyCode() const;
    // The combination typed: Ctrl is command, Alt option, Shift shift (Super is the desktop's).
    // None without one of them, for a whitespace key, or for a key that gives no character.
    static std::optional<HotkeyCombo> from(const QKeyEvent& event);
    static std::optional<HotkeyCombo> from(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode = 0);
};

// The 21 application actions the menus offer, in the table's order.
enum class HotkeyAction {
    record,
    stopRecord,
    openFiles,
    pasteText,
    newNote,
    play,
    back5,
    forward5,
    previousRecord,
    nextRecord,
    findEverywhere,
    findInList,
    findReplace,
    tabSummary,
    tabTranscript,
    tabNote,
    rename,
    remove,
    toggleLane,
    settings,
    undo,
};

namespace HotkeyActions {

const QList<HotkeyAction>& allCases();
// The case name.
QString rawValue(HotkeyAction action);
std::optional<HotkeyAction> fromRawValue(const QString& raw);
QString title(HotkeyAction action);
HotkeyCombo standard(HotkeyAction action);
// The heading the shortcut editor lists the action under.
QString group(HotkeyAction action);

} // namespace HotkeyActions
} // namespace sorvel::proto
