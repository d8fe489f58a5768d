/*
 * Holds the application's hot key actions with their standard combinations, and converts
 * combinations between their stored form, menu text, Qt key sequences, Mac key codes and live key
 * presses. Stored combinations use Mac modifier flags and a Latin character or a key name such as
 * "space"; Linux names appear only on the way out. Two tables carry the conversions: one for keys
 * with names, one for the characters of the US layout by evdev code. Lookups by action go straight
 * into the action table by position.
 */
#include "Dictation/HotkeyAction.h"

#include "Platform/Hotkeys/MacKeyCodes.h"

#include <QKeyEvent>
#include <array>
#include <cstring>

namespace sorvel::proto {

namespace {

// One action's row: raw is the stable name that fromRawValue looks up, key and modifiers form the
// standard combination, and title and group are UTF-8 text for display.
struct ActionRow {
    HotkeyAction action;
    const char* raw;
    const char* title;
    const char* key;
    std::uint32_t modifiers;
    const char* group;
};

constexpr std::uint32_t cmd = HotkeyCombo::command;
constexpr std::uint32_t shiftCmd = HotkeyCombo::shift | HotkeyCombo::command;
constexpr std::uint32_t optCmd = HotkeyCombo::option | HotkeyCombo::command;

// Find and replace is Ctrl+H: its Mac chord needs both command and control, and the desktop owns
// Super.
const std::array<ActionRow, 21> rows{{
    {HotkeyAction::record, "record", "Записать созвон", "r", cmd, "Запись"},
    {HotkeyAction::stopRecord, "stopRecord", "Остановить запись", "r", shiftCmd, "Запись"},
    {HotkeyAction::openFiles, "openFiles", "Открыть файлы", "o", cmd, "Положить в память"},
    {HotkeyAction::pasteText, "pasteText", "Вставить текст или путь к файлу", "v", shiftCmd, "Положить в память"},
    {HotkeyAction::newNote, "newNote", "Новая заметка", "n", shiftCmd, "Положить в память"},
    {HotkeyAction::play, "play", "Слушать и пауза", "space", cmd, "Слушать"},
    {HotkeyAction::back5, "back5", "Назад пять секунд", "left", cmd, "Слушать"},
    {HotkeyAction::forward5, "forward5", "Вперёд пять секунд", "right", cmd, "Слушать"},
    {HotkeyAction::previousRecord, "previousRecord", "Предыдущая запись", "up", cmd, "Слушать"},
    {HotkeyAction::nextRecord, "nextRecord", "Следующая запись", "down", cmd, "Слушать"},
    {HotkeyAction::findEverywhere, "findEverywhere", "Найти везде", "f", cmd, "Найти"},
    {HotkeyAction::findInList, "findInList", "Найти в списке", "f", optCmd, "Найти"},
    {HotkeyAction::findReplace, "findReplace", "Найти и заменить", "h", cmd, "Найти"},
    {HotkeyAction::tabSummary, "tabSummary", "Саммари", "1", cmd, "Запись на экране"},
    {HotkeyAction::tabTranscript, "tabTranscript", "Расшифровка", "2", cmd, "Запись на экране"},
    {HotkeyAction::tabNote, "tabNote", "Заметка", "3", cmd, "Запись на экране"},
    {HotkeyAction::rename, "rename", "Переименовать", "return", cmd, "Запись на экране"},
    {HotkeyAction::remove, "remove", "Удалить", "delete", cmd, "Запись на экране"},
    {HotkeyAction::toggleLane, "toggleLane", "Спрятать или показать ленту", "s", optCmd, "Окно"},
    {HotkeyAction::settings, "settings", "Настройки", ",", cmd, "Окно"},
    {HotkeyAction::undo, "undo", "Отменить последнее действие", "z", cmd, "Окно"},
}};

// The enumerator's value is the index and is not range-checked. A new action therefore needs its
// row at the matching position, and the array size raised with it.
const ActionRow& rowOf(HotkeyAction action) {
    return rows[std::size_t(action)];
}

// One key in five forms: the stored name, the label for the user, the portable name that
// QKeySequence parses, Qt's key, and the evdev code.
struct NamedKey {
    const char* name;
    const char* label;
    const char* sequence;
    Qt::Key qtKey;
    std::uint16_t evdev;
};

const std::array<NamedKey, 7> namedKeys{{
    {"space", "Пробел", "Space", Qt::Key_Space, 57},
    {"left", "←", "Left", Qt::Key_Left, 105},
    {"right", "→", "Right", Qt::Key_Right, 106},
    {"up", "↑", "Up", Qt::Key_Up, 103},
    {"down", "↓", "Down", Qt::Key_Down, 108},
    {"return", "Enter", "Return", Qt::Key_Return, 28},
    {"delete", "Backspace", "Backspace", Qt::Key_Backspace, 14},
}};

// The match is exact and case-sensitive; null means the key is an ordinary character.
const NamedKey* namedKey(const QString& key) {
    for (const NamedKey& named : namedKeys)
        if (key == QLatin1String(named.name)) return &named;
    return nullptr;
}

// The Linux modifiers of a stored set, in the order menus write them.
QStringList modifierNames(std::uint32_t modifiers) {
    const bool command = modifiers & HotkeyCombo::command;
    const bool control = modifiers & HotkeyCombo::control;
    QStringList names;
    // Command and control both become Ctrl. When both are set, Shift is added to keep the chord
    // apart from plain command: command with H is Ctrl+H, command and control with H is
    // Ctrl+Shift+H.
    if (command || control) names.append(QStringLiteral("Ctrl"));
    if (modifiers & HotkeyCombo::option) names.append(QStringLiteral("Alt"));
    if ((modifiers & HotkeyCombo::shift) || (command && control)) names.append(QStringLiteral("Shift"));
    return names;
}

// The US layout's rows of characters by the evdev code of their first key.
constexpr std::array<std::pair<quint32, const char*>, 5> usRuns{{
    {2, "1234567890-="}, {16, "qwertyuiop[]"}, {30, "asdfghjkl;'`"}, {43, "\\"}, {44, "zxcvbnm,./"}}};

// The US layout's character of a key by its evdev code, so a letter typed under another layout
// is still stored as the key's Latin letter.
QChar usCharacter(quint32 evdev) {
    for (const auto& [first, characters] : usRuns) {
        const quint32 length = quint32(std::strlen(characters));
        // Code 35 lies in the run that starts at 30, at offset 5, which is "h". Codes between the
        // runs, such as 28 or 42, give a null character.
        if (evdev >= first && evdev < first + length) return QLatin1Char(characters[evdev - first]);
    }
    return {};
}

// The evdev code of the key that writes a character in the US layout.
std::optional<std::uint16_t> usKey(QChar character) {
    // strchr finds the terminating zero when asked for 0, and toLatin1 turns characters outside
    // Latin-1 into 0, so both must be turned away first.
    if (character.unicode() == 0 || character.unicode() >= 0x80) return std::nullopt;
    // The inverse of usCharacter: "r" is at offset 3 of the run from 16, so its code is 19. The
    // runs hold lower case only, so "R" is not found.
    for (const auto& [first, characters] : usRuns)
        if (const char* at = std::strchr(characters, character.toLatin1())) return std::uint16_t(first + (at - characters));
    return std::nullopt;
}

} // namespace

bool HotkeyCombo::isNamedKey(const QString& key) {
    return namedKey(key) != nullptr;
}

QString HotkeyCombo::label() const {
    if (key.isEmpty()) return QStringLiteral("не назначено");
    QStringList parts = modifierNames(modifiers);
    const NamedKey* named = namedKey(key);
    // Letters are stored in lower case and shown in upper case: "f" with option and command reads
    // "Ctrl+Alt+F".
    parts.append(named ? QString::fromUtf8(named->label) : key.toUpper());
    return parts.join(QLatin1Char('+'));
}

// Goes by way of the evdev code, from the named keys first and then the US layout. An empty key,
// or a longer name that is not in the table, has no code.
std::optional<std::uint16_t> HotkeyCombo::macKeyCode() const {
    const NamedKey* named = namedKey(key);
    const std::optional<std::uint16_t> evdev =
        named ? std::optional<std::uint16_t>(named->evdev) : key.size() == 1 ? usKey(key.at(0)) : std::nullopt;
    return evdev ? platform::MacKeyCodes::macKeyCode(*evdev) : std::nullopt;
}

QKeySequence HotkeyCombo::sequence() const {
    if (key.isEmpty()) return {};
    QStringList parts = modifierNames(modifiers);
    const NamedKey* named = namedKey(key);
    parts.append(named ? QString::fromLatin1(named->sequence) : key.toUpper());
    // Portable text parses the same under any interface language, which is why the English names
    // are used here and not the labels.
    return QKeySequence::fromString(parts.join(QLatin1Char('+')), QKeySequence::PortableText);
}

std::optional<HotkeyCombo> HotkeyCombo::from(const QKeyEvent& event) {
    return from(event.key(), event.modifiers(), event.nativeScanCode());
}

std::optional<HotkeyCombo> HotkeyCombo::from(int key, Qt::KeyboardModifiers held, quint32 scanCode) {
    std::uint32_t modifiers = 0;
    // Ctrl is stored as command, the inverse of modifierNames, so a captured Ctrl+R equals a
    // standard combination written with cmd. Other modifiers, such as Super, are ignored.
    if (held & Qt::ControlModifier) modifiers |= command;
    if (held & Qt::AltModifier) modifiers |= option;
    if (held & Qt::ShiftModifier) modifiers |= shift;
    QString name;
    for (const NamedKey& named : namedKeys)
        if (key == named.qtKey) name = QLatin1String(named.name);
    // The keypad's Enter has its own Qt key but shares the stored name of Return.
    if (key == Qt::Key_Enter) name = QStringLiteral("return");
    if (name.isEmpty()) {
        QChar character;
        // X11 key codes are evdev codes plus 8, so scan code 43 is evdev 35, "h", whatever layout
        // is active. Shift+1 likewise gives "1" and not "!". The guard keeps the unsigned
        // subtraction from wrapping.
        if (scanCode > 8) character = usCharacter(scanCode - 8);
        // Without a usable scan code Qt's key value serves as the character. Values from 0x10000
        // up are special keys, which would be cut to an unrelated character.
        if (character.isNull() && key > 0 && key < 0x10000 && key != Qt::Key_unknown) character = QChar(key);
        // Modifier keys pressed alone, Tab and the like end here with no character, so they make
        // no combination.
        if (character.isNull() || character.isSpace() || !character.isPrint()) return std::nullopt;
        name = QString(character).toLower();
    }
    // A bare key is refused, since it would clash with ordinary typing; Shift alone is enough to
    // pass.
    if (modifiers == 0) return std::nullopt;
    return HotkeyCombo{name, modifiers};
}

namespace HotkeyActions {

const QList<HotkeyAction>& allCases() {
    // Built once, on the first call, in the order of the table; later calls return the same list.
    static const QList<HotkeyAction> all = [] {
        QList<HotkeyAction> list;
        for (const ActionRow& row : rows)
            list.append(row.action);
        return list;
    }();
    return all;
}

QString rawValue(HotkeyAction action) {
    return QLatin1String(rowOf(action).raw);
}

// An unknown or differently cased name gives nothing, so the caller has to handle names that no
// row carries.
std::optional<HotkeyAction> fromRawValue(const QString& raw) {
    for (const ActionRow& row : rows)
        if (raw == QLatin1String(row.raw)) return row.action;
    return std::nullopt;
}

QString title(HotkeyAction action) {
    return QString::fromUtf8(rowOf(action).title);
}

// Returns a fresh value from the table, so changing the result leaves the standard combination as
// it was.
HotkeyCombo standard(HotkeyAction action) {
    const ActionRow& row = rowOf(action);
    return {QString::fromUtf8(row.key), row.modifiers};
}

QString group(HotkeyAction action) {
    return QString::fromUtf8(rowOf(action).group);
}

} // namespace HotkeyActions
} // namespace sorvel::proto
