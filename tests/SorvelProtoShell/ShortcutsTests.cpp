// The menu shortcuts and their store, the rules of the menu commands, the routing of typing keys
// to text fields and the settings state the menus write, over real files in a temporary home.

#include "Dictation/HotCombo.h"
#include "Dictation/HotkeyClash.h"
#include "Dictation/HotkeyEditor.h"
#include "Dictation/Hotkeys.h"
#include "MainWindow/ProtoCommands.h"
#include "Shell/TextKeys.h"
#include "Notes/NotesState.h"
#include "Processing/DocumentNotes.h"
#include "Recording/RecordingState.h"
#include "RootState/AppState.h"
#include "Shell/RootLayout.h"
#include "Settings/SettingsState.h"
#include "ShellFixture.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelVault/VaultLocationStore.h"

#include <QDir>
#include <QDirIterator>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

QByteArray storedHotkeys() {
    return UserDefaults::standard()->value(QLatin1String(Hotkeys::key)).toByteArray();
}

void storeHotkeys(const QByteArray& value) {
    UserDefaults::standard()->setValue(QLatin1String(Hotkeys::key), value);
}

class ShortcutsTest : public test::ShellTest {};

TEST_F(ShortcutsTest, EveryDefaultReadsAsLinuxMenusWriteIt) {
    const std::map<QString, QString> labels{
        {"record", "Ctrl+R"},          {"stopRecord", "Ctrl+Shift+R"},  {"openFiles", "Ctrl+O"},
        {"pasteText", "Ctrl+Shift+V"}, {"newNote", "Ctrl+Shift+N"},     {"play", "Ctrl+Пробел"},
        {"back5", "Ctrl+←"},           {"forward5", "Ctrl+→"},          {"previousRecord", "Ctrl+↑"},
        {"nextRecord", "Ctrl+↓"},      {"findEverywhere", "Ctrl+F"},    {"findInList", "Ctrl+Alt+F"},
        {"findReplace", "Ctrl+H"},     {"tabSummary", "Ctrl+1"},        {"tabTranscript", "Ctrl+2"},
        {"tabNote", "Ctrl+3"},         {"rename", "Ctrl+Enter"},        {"remove", "Ctrl+Backspace"},
        {"toggleLane", "Ctrl+Alt+S"},  {"settings", "Ctrl+,"},          {"undo", "Ctrl+Z"}};
    ASSERT_EQ(HotkeyActions::allCases().size(), 21);
    Hotkeys keys(nullptr);
    for (const HotkeyAction action : HotkeyActions::allCases()) {
        const QString raw = HotkeyActions::rawValue(action);
        EXPECT_EQ(HotkeyActions::fromRawValue(raw), action);
        EXPECT_EQ(keys.label(raw), labels.at(raw)) << raw.toStdString();
        // The chord the shortcut map is given is the one the label names.
        const QKeySequence sequence = keys.combo(action).sequence();
        EXPECT_EQ(sequence.count(), 1) << raw.toStdString();
    }
    EXPECT_EQ(keys.sequence(QStringLiteral("findInList")), "Ctrl+Alt+F");
    EXPECT_EQ(keys.sequence(QStringLiteral("rename")), "Ctrl+Return");
    EXPECT_EQ(keys.sequence(QStringLiteral("play")), "Ctrl+Space");
    EXPECT_EQ(keys.changedCount(), 0);

    // Outside the defaults: both command and control take Shift, never Super; no key is unassigned.
    EXPECT_EQ((HotkeyCombo{"f", HotkeyCombo::control | HotkeyCombo::command}).label(), "Ctrl+Shift+F");
    EXPECT_EQ((HotkeyCombo{"a", HotkeyCombo::allModifiers}).label(), "Ctrl+Alt+Shift+A");
    EXPECT_EQ((HotkeyCombo{"", HotkeyCombo::command}).label(), "не назначено");
    EXPECT_TRUE((HotkeyCombo{"", HotkeyCombo::command}).sequence().isEmpty());
}

TEST_F(ShortcutsTest, TheTypedCombinationNeedsAModifierAndAKeyWithACharacter) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        std::optional<HotkeyCombo> expected;
    };
    const std::vector<Case> cases{
        {Qt::Key_Tab, Qt::AltModifier, 0, std::nullopt},
        {Qt::Key_Space, Qt::ControlModifier, 0, HotkeyCombo{"space", HotkeyCombo::command}},
        {Qt::Key_A, Qt::AltModifier, 0, HotkeyCombo{"a", HotkeyCombo::option}},
        {Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier, 0, HotkeyCombo{"a", HotkeyCombo::shift | HotkeyCombo::command}},
        {Qt::Key_R, Qt::NoModifier, 0, std::nullopt},
        // Super is the desktop's: alone it is no modifier.
        {Qt::Key_R, Qt::MetaModifier, 0, std::nullopt},
        {Qt::Key_Backspace, Qt::ControlModifier, 0, HotkeyCombo{"delete", HotkeyCombo::command}},
        {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, 0, HotkeyCombo{"return", HotkeyCombo::command}},
        {Qt::Key_Comma, Qt::ControlModifier, 0, HotkeyCombo{",", HotkeyCombo::command}},
        // A Cyrillic layout's key is stored as the key's Latin letter (evdev 24 + 8 is O).
        {0x0429, Qt::ControlModifier, 24 + 8, HotkeyCombo{"o", HotkeyCombo::command}},
        {Qt::Key_F5, Qt::ControlModifier, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HotkeyCombo::from(c.key, c.modifiers, c.scanCode), c.expected) << c.key;
}

TEST_F(ShortcutsTest, AssigningMovesAShortcutAndOnlyTheAssignmentsAreStored) {
    Hotkeys keys(nullptr);
    const HotkeyCombo ctrlO{"o", HotkeyCombo::command};
    keys.assign(ctrlO, HotkeyAction::record);
    EXPECT_EQ(keys.combo(HotkeyAction::record), ctrlO);
    EXPECT_EQ(keys.label(QStringLiteral("openFiles")), "не назначено");
    EXPECT_EQ(keys.changedCount(), 2);
    EXPECT_EQ(storedHotkeys(), R"({"openFiles":{"key":"","modifiers":0},"record":{"key":"o","modifiers":16}})");

    // The default comes back although another action holds it; the earlier action is its holder.
    keys.reset(HotkeyAction::openFiles);
    EXPECT_EQ(keys.combo(HotkeyAction::openFiles), ctrlO);
    EXPECT_EQ(keys.holder(ctrlO, HotkeyAction::newNote), HotkeyAction::record);
    // Of the two sharing it, the earlier one answers the keys.
    EXPECT_TRUE(keys.answersKeys(QStringLiteral("record")));
    EXPECT_FALSE(keys.answersKeys(QStringLiteral("openFiles")));
    EXPECT_EQ(keys.changedCount(), 1);

    // Its own default, given explicitly, is stored and changes nothing counted.
    keys.assign(HotkeyActions::standard(HotkeyAction::undo), HotkeyAction::undo);
    EXPECT_EQ(keys.changedCount(), 1);
    EXPECT_TRUE(storedHotkeys().contains(R"("undo":{"key":"z","modifiers":16})"));

    // The next start reads what was stored.
    EXPECT_EQ(Hotkeys(nullptr).combo(HotkeyAction::record), ctrlO);

    int told = 0;
    QObject::connect(&keys, &Hotkeys::changed, [&] { ++told; });
    keys.resetAll();
    EXPECT_EQ(storedHotkeys(), "{}");
    keys.resetAll();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Hotkeys(nullptr).changedCount(), 0);
}

TEST_F(ShortcutsTest, AStoredValueIsOutsideInput) {
    struct Case {
        QByteArray stored;
        std::map<HotkeyAction, HotkeyCombo> expected;
    };
    const HotkeyCombo ctrlK{"k", HotkeyCombo::command};
    const std::vector<Case> cases{
        {"not json", {}},
        {R"(["record"])", {}},
        {R"({"record":{"key":"k"}})", {}},
        {R"({"record":{"key":"k","modifiers":-16}})", {}},
        {R"({"record":{"key":"k","modifiers":"16"}})", {}},
        {R"({"record":{"key":"k","modifiers":1.5}})", {}},
        {R"({"foo":{"key":"k","modifiers":16},"findInList":{"key":"k","modifiers":16}})", {{HotkeyAction::findInList, ctrlK}}},
        // Bits beyond the four modifiers are dropped.
        {R"({"findInList":{"key":"k","modifiers":1073741937}})", {{HotkeyAction::findInList, ctrlK}}},
        // A key that is no named key and not one character, or that no modifier holds, is left out.
        {R"({"record":{"key":"escape","modifiers":16},"undo":{"key":"k","modifiers":1},"findInList":{"key":"K","modifiers":16}})",
         {{HotkeyAction::findInList, ctrlK}}},
        {R"({"record":{"key":"\n","modifiers":16},"play":{"key":"","modifiers":0}})", {{HotkeyAction::play, HotkeyCombo{}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hotkeys::decode(c.stored), c.expected) << c.stored.toStdString();

    // A value that does not decode leaves every default and the stored bytes as they were.
    storeHotkeys(R"({"record":{"key":"k"}})");
    EXPECT_EQ(Hotkeys(nullptr).changedCount(), 0);
    EXPECT_EQ(storedHotkeys(), R"({"record":{"key":"k"}})");
}

TEST_F(ShortcutsTest, TheEditorCapturesMovesAndRevertsShortcuts) {
    Hotkeys keys(nullptr);
    HotkeyEditor editor(keys, nullptr);
    editor.startCapture(QStringLiteral("findInList"));
    EXPECT_EQ(editor.notice(), "Нажми сочетание для «Найти в списке». Esc - отменить.");
    editor.captureKey(Qt::Key_O, Qt::NoModifier);
    EXPECT_EQ(editor.notice(), "Нужна клавиша вместе с Ctrl, Alt или Shift - иначе она перехватит обычный ввод.");
    EXPECT_EQ(editor.capturingName(), "findInList");
    editor.captureKey(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(editor.notice(), "Ctrl+O теперь у «Найти в списке», у «Открыть файлы» клавиши больше нет.");
    EXPECT_EQ(editor.capturingName(), "");
    EXPECT_EQ(takeSounds(), QStringList{"tap:tap_chirp"});
    EXPECT_EQ(keys.label(QStringLiteral("openFiles")), "не назначено");

    editor.startCapture(QStringLiteral("record"));
    editor.captureKey(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(editor.notice(), "Ctrl+R - «Записать созвон».");

    // Escape only cancels, also with modifiers held.
    editor.startCapture(QStringLiteral("record"));
    editor.captureKey(Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_EQ(editor.notice(), "Отменил.");
    EXPECT_EQ(keys.label(QStringLiteral("record")), "Ctrl+R");

    editor.revert(QStringLiteral("openFiles"));
    EXPECT_EQ(editor.notice(), "«Открыть файлы» вернулось к Ctrl+O.");
    EXPECT_EQ(keys.label(QStringLiteral("findInList")), "Ctrl+O");
    editor.resetAll();
    EXPECT_EQ(editor.notice(), "Все сочетания вернулись к обычным.");
    EXPECT_EQ(takeSounds(), (QStringList{"tap:tap_chirp", "tap:swipe_left"}));
    EXPECT_EQ(keys.changedCount(), 0);
}

TEST_F(ShortcutsTest, KeysThatAFixedCommandOrTheDictationKeyHoldAreRefusedByName) {
    const auto menu = [](const char* key, std::uint32_t modifiers) { return HotkeyCombo{QLatin1String(key), modifiers}; };
    constexpr std::uint32_t ctrl = HotkeyCombo::command, alt = HotkeyCombo::option, shift = HotkeyCombo::shift;
    const HotCombo ctrlAlt;
    HotCombo ctrlShiftD;
    ctrlShiftD.flags = HotCombo::control | HotCombo::shift;
    ctrlShiftD.key = 2;
    ctrlShiftD.keyName = QStringLiteral("D");
    HotCombo ctrlSpace;
    ctrlSpace.flags = HotCombo::control;
    ctrlSpace.key = 49;
    ctrlSpace.keyName = QStringLiteral("Пробел");
    HotCombo rightShift;
    rightShift.flags = HotCombo::shift;
    rightShift.side = 60;
    HotCombo superAlone;
    superAlone.flags = HotCombo::command;
    struct Case {
        HotkeyCombo combo;
        HotCombo dictation;
        std::optional<QString> refusal;
    };
    const std::vector<Case> cases{
        {menu("n", ctrl | alt), ctrlAlt, QStringLiteral("Ctrl+Alt+N занято диктовкой (Ctrl Alt). Нажми другое сочетание.")},
        {menu("n", ctrl | alt | shift), ctrlAlt,
         QStringLiteral("Ctrl+Alt+Shift+N занято диктовкой (Ctrl Alt). Нажми другое сочетание.")},
        // Both of the stored vocabulary's Ctrl bits are the one Ctrl key.
        {menu("n", HotkeyCombo::control | alt), ctrlAlt,
         QStringLiteral("Ctrl+Alt+N занято диктовкой (Ctrl Alt). Нажми другое сочетание.")},
        {menu("n", ctrl | shift), ctrlAlt, std::nullopt},
        {menu("n", alt), ctrlAlt, std::nullopt},
        {menu("d", ctrl | shift), ctrlShiftD, QStringLiteral("Ctrl+Shift+D занято диктовкой (Ctrl Shift D). Нажми другое сочетание.")},
        {menu("d", ctrl), ctrlShiftD, std::nullopt},
        {menu("d", ctrl | alt | shift), ctrlShiftD, std::nullopt},
        {menu("e", ctrl | shift), ctrlShiftD, std::nullopt},
        {menu("space", ctrl), ctrlSpace, QStringLiteral("Ctrl+Пробел занято диктовкой (Ctrl Пробел). Нажми другое сочетание.")},
        // One side's modifier leaves the other side free; Super is never a menu's.
        {menu("n", ctrl | shift), rightShift, std::nullopt},
        {menu("n", ctrl | alt), superAlone, std::nullopt},
        {menu("q", ctrl), superAlone, QStringLiteral("Ctrl+Q занято командой «Выйти». Нажми другое сочетание.")},
        {menu("c", ctrl), superAlone, QStringLiteral("Ctrl+C занято командой «Копировать». Нажми другое сочетание.")},
        {menu("a", ctrl), superAlone, QStringLiteral("Ctrl+A занято командой «Выделить всё». Нажми другое сочетание.")},
        {menu("a", ctrl | alt | shift), ctrlAlt,
         QStringLiteral("Ctrl+Alt+Shift+A занято командой «Админка». Нажми другое сочетание.")},
        {menu("q", ctrl | shift), superAlone, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HotkeyClash::refusal(c.combo, c.dictation), c.refusal)
            << c.combo.label().toStdString() << " / " << c.dictation.label().toStdString();

    // The editor says so and keeps waiting; nothing is stored and no sound plays.
    Hotkeys keys(nullptr);
    HotkeyEditor editor(keys, nullptr);
    editor.startCapture(QStringLiteral("newNote"));
    editor.captureKey(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(editor.notice(), "Ctrl+Alt+N занято диктовкой (Ctrl Alt). Нажми другое сочетание.");
    EXPECT_EQ(editor.capturingName(), "newNote");
    editor.captureKey(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(editor.notice(), "Ctrl+Q занято командой «Выйти». Нажми другое сочетание.");
    EXPECT_EQ(keys.changedCount(), 0);
    EXPECT_TRUE(takeSounds().isEmpty());

    // With the dictation key moved to Super, the same keys are free.
    superAlone.store();
    editor.captureKey(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(editor.notice(), "Ctrl+Alt+N - «Новая заметка».");
    EXPECT_EQ(keys.label(QStringLiteral("newNote")), "Ctrl+Alt+N");
}

TEST_F(ShortcutsTest, TheMenusEnableTheirItemsByRouteAndRecordKind) {
    Item recording;
    recording.id = 1;
    recording.kind = ItemKind::recording;
    Item note = recording;
    note.kind = ItemKind::note;
    struct Case {
        Route route;
        std::optional<Item> current;
        bool recordingInView;
        bool recordInView;
    };
    const std::vector<Case> cases{
        {Route::library, recording, true, true},
        {Route::library, note, false, true},
        {Route::library, std::nullopt, false, false},
        {Route::tasks, recording, false, false},
        {Route::add, note, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProtoCommands::recordingInView(c.route, c.current), c.recordingInView) << int(c.route);
        EXPECT_EQ(ProtoCommands::recordInView(c.route, c.current), c.recordInView) << int(c.route);
    }
    EXPECT_EQ(ProtoCommands::laneTitle(Route::library, true), "Список файлов закреплён");
    EXPECT_EQ(ProtoCommands::laneTitle(Route::tasks, true), "Скрыть боковую панель");
    EXPECT_EQ(ProtoCommands::laneTitle(Route::tasks, false), "Показать боковую панель");
    EXPECT_EQ(ProtoCommands::undoTitle(std::nullopt), "Отменить");
    EXPECT_EQ(ProtoCommands::undoTitle(QStringLiteral("удаление заметки")), "Отменить удаление заметки");
}

TEST_F(ShortcutsTest, PastingBlanksMakesNoNoteAndAPastedTitleStaysInItsFolder) {
    Library library{manual.clock()};
    NotesState notes{nullptr};
    RecordingState recording{false};
    AppState state(library, notes, recording, manual.clock());
    ProtoCommands commands(state, nullptr);
    QStringList shown;
    const auto shows = std::exchange(DocumentNotes::shower(), [&](const QString& file) { shown.append(file); });
    const QString documents = QDir(vault::VaultLocationStore::live().rootURL()).filePath(QStringLiteral("Документы"));
    commands.pasteAsNote(QStringLiteral("  \n\t "));
    EXPECT_TRUE(journal().contains(QStringLiteral("плашка · В буфере нет текста"))) << journal().join('\n').toStdString();
    EXPECT_FALSE(QDir(documents).exists());

    // A title that reads as a path is only a name.
    commands.pasteAsNote(QStringLiteral("  ../../escape/\u0001name\nтело заметки  "));
    QStringList made;
    for (QDirIterator it(vault::VaultLocationStore::live().rootURL(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        made.append(it.next());
    ASSERT_EQ(made.size(), 1) << made.join('\n').toStdString();
    EXPECT_EQ(QFileInfo(made.first()).dir().path(), documents);
    EXPECT_EQ(shown, made);
    DocumentNotes::shower() = shows;
}

TEST_F(ShortcutsTest, TypingKeysStayWithTheField) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool kept;
    };
    const std::vector<Case> cases{
        {Qt::Key_Space, Qt::NoModifier, true},        {Qt::Key_Return, Qt::NoModifier, true},
        {Qt::Key_Enter, Qt::KeypadModifier, true},    {Qt::Key_Left, Qt::NoModifier, true},
        {Qt::Key_Up, Qt::ControlModifier, true},      {Qt::Key_Backspace, Qt::ControlModifier, true},
        {Qt::Key_Z, Qt::ControlModifier, true},       {Qt::Key_Return, Qt::ControlModifier, true},
        {Qt::Key_Left, Qt::ShiftModifier, false},     {Qt::Key_Return, Qt::AltModifier, false},
        {Qt::Key_F, Qt::ControlModifier, false},      {Qt::Key_Up, Qt::NoModifier, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextKeys::keepsKey(c.key, c.modifiers), c.kept) << c.key << " " << int(c.modifiers);
}

TEST_F(ShortcutsTest, OnlyAShownEnabledEditableFieldKeepsTheTypingKeys) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(import QtQuick
Item {
    TextInput { objectName: "input" }
    TextEdit { objectName: "edit" }
    TextInput { objectName: "readOnly"; readOnly: true }
    TextInput { objectName: "hidden"; visible: false }
    Item { visible: false; TextEdit { objectName: "insideHidden" } }
    TextInput { objectName: "disabled"; enabled: false }
    Item { enabled: false; TextInput { objectName: "insideDisabled" } }
    Text { objectName: "text" }
})", QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    const std::vector<std::pair<const char*, bool>> cases{
        {"input", true},   {"edit", true},      {"readOnly", false},       {"hidden", false},
        {"insideHidden", false}, {"disabled", false}, {"insideDisabled", false}, {"text", false}};
    const QKeyEvent undo(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
    for (const auto& [name, editable] : cases) {
        const QObject* item = root->findChild<QObject*>(QLatin1String(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(RootLayout::isEditableText(item), editable) << name;
        EXPECT_EQ(TextKeys::routes(item, undo), editable) << name;
    }
}

TEST_F(ShortcutsTest, SettingsOpenAtAStoredSectionAndStoreTheLanguage) {
    const std::vector<std::pair<std::optional<QString>, QString>> sections{
        {std::nullopt, "profile"}, {"memory", "data"}, {"link", "calendars"}, {"about", "appearance"},
        {"Данные", "profile"},     {"dictation", "dictation"}};
    for (const auto& [stored, section] : sections)
        EXPECT_EQ(SettingsState::restoreSection(stored), section);

    SettingsState settings(nullptr);
    EXPECT_EQ(settings.language(), "Определять сам");
    settings.setSection(QStringLiteral("appearance"));
    settings.showSupport();
    EXPECT_EQ(settings.section(), "data");
    EXPECT_TRUE(settings.supportExpanded());
    EXPECT_EQ(settings.supportRequest(), 1);
    settings.setSection(QStringLiteral("profile"));
    EXPECT_EQ(settings.supportRequest(), 0);
    settings.setLanguage(QStringLiteral("Русский"));
    EXPECT_EQ(UserDefaults::standard()->value(QStringLiteral("sorvel.proto.language")).toString(), "Русский");
    EXPECT_EQ(UserDefaults::standard()->value(QStringLiteral("sorvel.proto.settingsSection")).toString(), "profile");
}

} // namespace
