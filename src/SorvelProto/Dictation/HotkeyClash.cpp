/*
 * Tests a shortcut against the fixed window commands and then against the dictation key, and words
 * the refusal for the first one that holds it. Both tests read the modifiers from the
 * combination's key sequence, so they compare the Ctrl, Alt and Shift that are pressed, not the
 * stored bits.
 */
#include "Dictation/HotkeyClash.h"

#include <QKeySequence>
#include <array>

namespace sorvel::proto::HotkeyClash {

namespace {

struct FixedCommand {
    const char* title;
    const char* keys;
};

// The menu's commands outside the store, with the keys the menu bar gives them.
constexpr std::array<FixedCommand, 6> fixedCommands{{
    {"Выйти", "Ctrl+Q"},
    {"Вырезать", "Ctrl+X"},
    {"Копировать", "Ctrl+C"},
    {"Вставить", "Ctrl+V"},
    {"Выделить всё", "Ctrl+A"},
    {"Админка", "Ctrl+Alt+Shift+A"},
}};

// The dictation key's modifier flags of the keys a combination holds: Ctrl is control, never Super.
std::uint32_t dictationFlags(const HotkeyCombo& combo) {
    // The stored bits would mislead here: command 16 and control 4 both become Ctrl in the
    // sequence, so either one yields the control flag.
    const QKeySequence sequence = combo.sequence();
    if (sequence.isEmpty()) return 0;
    const Qt::KeyboardModifiers held = sequence[0].keyboardModifiers();
    std::uint32_t flags = 0;
    if (held & Qt::ControlModifier) flags |= HotCombo::control;
    if (held & Qt::AltModifier) flags |= HotCombo::option;
    if (held & Qt::ShiftModifier) flags |= HotCombo::shift;
    return flags;
}

const QString tryAnother = QStringLiteral(". Нажми другое сочетание.");

} // namespace

bool pressesDictation(const HotkeyCombo& combo, const HotCombo& dictation) {
    if (combo.isEmpty() || dictation.side) return false;
    const std::uint32_t held = dictationFlags(combo);
    if (dictation.key)
        return combo.macKeyCode() == dictation.key && held == (dictation.flags & HotCombo::typingModifiers);
    // Dictation on control+option is pressed by Ctrl+Alt+R but not by Ctrl+R, which lacks option.
    // Without the count test, a dictation key holding nothing would match every combination, as 0
    // == 0.
    return dictation.count() > 0 && (held & dictation.flags) == dictation.flags;
}

std::optional<QString> refusal(const HotkeyCombo& combo, const HotCombo& dictation) {
    const QString label = combo.label();
    for (const FixedCommand& fixed : fixedCommands)
        if (combo.sequence() == QKeySequence::fromString(QLatin1String(fixed.keys), QKeySequence::PortableText))
            return label + QStringLiteral(" занято командой «") + QString::fromUtf8(fixed.title) + QStringLiteral("»") +
                   tryAnother;
    if (pressesDictation(combo, dictation))
        return label + QStringLiteral(" занято диктовкой (") + dictation.label() + QStringLiteral(")") + tryAnother;
    return std::nullopt;
}

} // namespace sorvel::proto::HotkeyClash
