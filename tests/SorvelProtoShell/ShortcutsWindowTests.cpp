// The menu bar and the shortcut editor through the application's root QML on the offscreen
// platform, in the test's own home: commands reached by their keys, a shortcut moved in the
// editor and seen in the menu at once, the items that store choices, and the focus a closed menu
// gives back.

#include "Dictation/DictationHotkey.h"
#include "Dictation/Hotkeys.h"
#include "Shell/TextKeys.h"
#include "Library/Library.h"
#include "Recording/RecordingHooks.h"
#include "Search/SearchState.h"
#include "Settings/SettingsState.h"
#include "RootState/AppState.h"
#include "ShellFixture.h"
#include "WindowFixture.h"
#include "support/EventLoop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// The tests drive the window by object name: keys and clicks go in through the inherited press and
// click, menu actions are triggered directly, and results are read back as QML properties or from
// the shared state singletons. Those singletons are one per process, so whatever a test changes in
// them stays until something puts it back. Each test returns at once when the inherited flag here
// is false, and then passes without having checked anything.
class ShortcutsWindowTest : public test::WindowWorld {
protected:
    ShortcutsWindowTest() {
        if (here) TextKeys::install();
    }
    // The store outlives one test's home: every test starts from the defaults.
    ~ShortcutsWindowTest() override { Hotkeys::shared().resetAll(); }

    // Tries three lookups in turn and returns the first hit: the window's QObject children, those
    // of its content item, then the inherited item lookup. An object created by a repeater need
    // not be a QObject descendant of the window, so the first search alone would miss rows.
    QObject* object(const QString& name) const {
        // The menus' actions by their owners, the rows a repeater made by the items' tree.
        if (QObject* found = window->findChild<QObject*>(name)) return found;
        if (QObject* found = window->contentItem()->findChild<QObject*>(name)) return found;
        return item(name);
    }
    // Any property comes back as a string, so a bool reads "true" or "false", which is how tests
    // below compare "enabled". A missing object fails the test but does not stop it, and the empty
    // string is returned instead of dereferencing null.
    QString text(const QString& name, const char* property = "text") const {
        QObject* found = object(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found ? found->property(property).toString() : QString();
    }
    // The window with a recording of its own in view, the introduction hidden.
    void openWithRecording(const QString& session) {
        Library::shared().hideIntroduction();
        // The id is kept because openItem selects by it once the window exists. The ASSERT after
        // openWindow leaves only this helper, so tests wrap the call in ASSERT_NO_FATAL_FAILURE to
        // stop as well.
        const int id = addRecording(Library::shared(), QStringLiteral("Планёрка"), session).id;
        openWindow();
        ASSERT_NE(window, nullptr);
        AppState::shared().openItem(id, Filter::all);
        settle();
    }
    void trigger(const QString& action) {
        QObject* found = object(action);
        ASSERT_NE(found, nullptr) << action.toStdString();
        // Invoked by name through the meta-object, so the menu need not be open and the action's
        // C++ type need not be known here.
        QMetaObject::invokeMethod(found, "trigger");
        settle();
    }
};

TEST_F(ShortcutsWindowTest, CtrlFSearchesAndCtrlZUndoesThroughTheCommands) {
    if (!here) return;
    openWindow();
    ASSERT_NE(window, nullptr);
    press(Qt::Key_F, Qt::ControlModifier, QStringLiteral("f"));
    settle();
    EXPECT_TRUE(SearchState::shared().open());
    // Closed before the undo half, so that Ctrl+Z below is not typed into an open search.
    SearchState::shared().close();
    settle();

    EXPECT_EQ(text(QStringLiteral("menu.undo")), "Отменить");
    EXPECT_FALSE(object(QStringLiteral("menu.undo"))->property("enabled").toBool());
    bool reverted = false;
    // The name given here is appended to the menu label: "Отменить" becomes "Отменить удаление
    // заметки". The callback holds a reference to a local, so it must run or be dropped before the
    // test returns.
    AppState::shared().registerUndo(QStringLiteral("удаление заметки"), [&] { reverted = true; });
    settle();
    EXPECT_EQ(text(QStringLiteral("menu.undo")), "Отменить удаление заметки");
    EXPECT_EQ(text(QStringLiteral("menu.undo"), "keysLabel"), "Ctrl+Z");
    // No settle follows: by the time press returns, the callback must have run and the label must
    // be bare again, which shows that the undo is used up by one press.
    press(Qt::Key_Z, Qt::ControlModifier, QStringLiteral("z"));
    EXPECT_TRUE(reverted);
    EXPECT_EQ(text(QStringLiteral("menu.undo")), "Отменить");
}

TEST_F(ShortcutsWindowTest, AShortcutMovedInTheEditorMovesInTheMenuAtOnceAndStays) {
    if (!here) return;
    openWindow();
    ASSERT_NE(window, nullptr);
    AppState::shared().setHotkeysOpen(true);
    settle();
    ASSERT_TRUE(shown(QStringLiteral("hotkeysSheet")));
    EXPECT_EQ(text(QStringLiteral("hotkeysSheet.status")), "Нажми на клавишу в списке и задай своё сочетание.");
    EXPECT_FALSE(shown(QStringLiteral("hotkeysSheet.resetAll")));

    // The click only starts a capture; the next key pressed becomes the shortcut of this chip.
    click(QStringLiteral("hotkeysSheet.chip.findInList"));
    EXPECT_EQ(text(QStringLiteral("hotkeysSheet.chip.findInList"), "shown"), "жду нажатия");
    // Ctrl+O belongs to openFiles by default, so this is the conflict case: findInList takes the
    // keys and openFiles is left with none, rather than both answering to them.
    press(Qt::Key_O, Qt::ControlModifier, QStringLiteral("o"));
    settle();
    EXPECT_EQ(text(QStringLiteral("hotkeysSheet.status")),
              "Ctrl+O теперь у «Найти в списке», у «Открыть файлы» клавиши больше нет.");
    EXPECT_EQ(text(QStringLiteral("hotkeysSheet.chip.openFiles"), "shown"), "не назначено");
    EXPECT_TRUE(shown(QStringLiteral("hotkeysSheet.revert.openFiles")));
    // Hidden while every shortcut was at its default, the reset button appears once one differs.
    EXPECT_TRUE(shown(QStringLiteral("hotkeysSheet.resetAll")));
    EXPECT_EQ(text(QStringLiteral("menu.openFiles"), "keysLabel"), "");
    EXPECT_EQ(text(QStringLiteral("menu.openFiles"), "keys"), "");
    EXPECT_EQ(text(QStringLiteral("menu.findInList"), "keysLabel"), "Ctrl+O");
    EXPECT_EQ(text(QStringLiteral("menu.findInList"), "keys"), "Ctrl+O");

    // Escape during a capture only cancels; idle, it closes the editor.
    click(QStringLiteral("hotkeysSheet.chip.record"));
    press(Qt::Key_Escape);
    settle();
    EXPECT_EQ(text(QStringLiteral("hotkeysSheet.status")), "Отменил.");
    EXPECT_TRUE(AppState::shared().hotkeysOpen());
    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(AppState::shared().hotkeysOpen());

    // The next start reads the same assignments.
    Hotkeys restarted(nullptr);
    // A second Hotkeys object shares no memory with the singleton the editor changed, so these
    // labels can only come from the store.
    EXPECT_EQ(restarted.label(QStringLiteral("openFiles")), "не назначено");
    EXPECT_EQ(restarted.label(QStringLiteral("findInList")), "Ctrl+O");
}

TEST_F(ShortcutsWindowTest, TheMenuItemsThatStoreAChoiceStoreIt) {
    if (!here) return;
    openWindow();
    ASSERT_NE(window, nullptr);
    // Spaces and a newline rather than an empty clipboard: whitespace alone has to count as no
    // text.
    QGuiApplication::clipboard()->setText(QStringLiteral("   \n  "));
    trigger(QStringLiteral("menu.pasteText"));
    EXPECT_EQ(AppState::shared().undoNoticeText(), "В буфере нет текста");

    // The widget's forms go to the widget controller, which stores the choice itself.
    QStringList forms;
    // The recorder refers to the local list while the hooks are shared, so it is cleared right
    // after the two triggers; left in place, a later call would write to a dead list.
    RecordingHooks::shared().showWidget = [&forms](const QString& form) { forms.append(form); };
    trigger(QStringLiteral("menu.widget.1"));
    trigger(QStringLiteral("menu.widget.off"));
    RecordingHooks::shared().showWidget = nullptr;
    // Switching the widget off arrives as an empty form name.
    EXPECT_EQ(forms, (QStringList{QStringLiteral("Плавающий"), QString()}));
    // The language items store the choice the settings page shows, and mark the stored one; the
    // marked item chosen again stays marked.
    const auto marked = [this] {
        // Returns the indices of all checked language items, so comparing with a one-element list
        // also catches a stale second mark: {"0", "1"} is not {"1"}.
        QStringList names;
        for (int i = 0; i < 3; ++i)
            if (object(QStringLiteral("menu.language.%1").arg(i))->property("checked").toBool())
                names.append(QString::number(i));
        return names;
    };
    EXPECT_EQ(marked(), QStringList{"0"}) << "detected by default";
    trigger(QStringLiteral("menu.language.1"));
    EXPECT_EQ(UserDefaults::standard()->value(QStringLiteral("sorvel.proto.language")).toString(), "Русский");
    EXPECT_EQ(SettingsState::shared().language(), "Русский");
    EXPECT_EQ(marked(), QStringList{"1"});
    trigger(QStringLiteral("menu.language.1"));
    EXPECT_EQ(marked(), QStringList{"1"});
    // Changed from the settings side this time: the mark has to follow the state from 1 to 2
    // without a menu trigger.
    SettingsState::shared().setLanguage(QStringLiteral("Английский"));
    settle();
    EXPECT_EQ(marked(), QStringList{"2"});
}

TEST_F(ShortcutsWindowTest, SpacePlaysAfterAMenuCloses) {
    if (!here) return;
    ASSERT_NO_FATAL_FAILURE(openWithRecording(QStringLiteral("S-space")));
    EXPECT_TRUE(text(QStringLiteral("menu.play"), "enabled") == "true");
    // Compared as a change, so the test does not depend on whether playback was already running.
    const bool before = AppState::shared().playing();

    // Opens the menu so that Escape has one to close. If focus stayed on the menu bar, the Space
    // after it would go there and playback would not change.
    click(QStringLiteral("menuBar.player"));
    press(Qt::Key_Escape);
    settle();
    press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    settle();
    EXPECT_NE(AppState::shared().playing(), before);
}

} // namespace

namespace {

TEST_F(ShortcutsWindowTest, EditingKeysInTheFindFieldEditTheTextAndNeverTheRecord) {
    if (!here) return;
    ASSERT_NO_FATAL_FAILURE(openWithRecording(QStringLiteral("S-field")));
    // Checked first, because with the remove command disabled the later check that no deletion was
    // asked for would prove nothing.
    ASSERT_EQ(text(QStringLiteral("menu.remove"), "enabled"), "true");
    click(QStringLiteral("lane.search"));
    // Sent letter by letter with the text in the event; the field needs the character, not a key
    // code.
    for (const QChar c : QStringLiteral("один два"))
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), {});
    settle();
    ASSERT_EQ(AppState::shared().query(), "один два");

    // Deletes the word before the cursor: "один два" becomes "один ", with the space kept.
    press(Qt::Key_Backspace, Qt::ControlModifier);
    settle();
    EXPECT_EQ(text(QStringLiteral("lane.search")), "один ");
    EXPECT_EQ(AppState::shared().deletingID(), 0) << "no record is asked to be deleted";
    // Undo in the field undoes the typing, never a record.
    press(Qt::Key_Z, Qt::ControlModifier, QStringLiteral("z"));
    settle();
    EXPECT_EQ(text(QStringLiteral("lane.search")), "один два");
}


TEST_F(ShortcutsWindowTest, TheDictationCellCapturesThroughTheDictationKey) {
    if (!here) return;
    openWindow();
    ASSERT_NE(window, nullptr);
    AppState::shared().setHotkeysOpen(true);
    settle();
    EXPECT_EQ(text(QStringLiteral("hotkeysSheet.dictationHint")), "Удержать в любой программе - и говори");
    // The cell is the last of the list: scrolled into view as a user would.
    for (QQuickItem* up = item(QStringLiteral("hotkeysSheet.dictation")); up; up = up->parentItem())
        if (up->inherits("QQuickFlickable")) {
            // Scrolls to the very end: content 900 high in a view of 600 gives 300, while content
            // shorter than the view gives 0 instead of a negative offset. Only the nearest
            // flickable above the cell is moved.
            up->setProperty("contentY", std::max(0.0, up->property("contentHeight").toDouble() - up->height()));
            break;
        }
    settle();
    click(QStringLiteral("hotkeysSheet.dictation"));
    settle();
    EXPECT_TRUE(DictationHotkey::shared().recording());
    EXPECT_EQ(text(QStringLiteral("hotkeysSheet.dictationHint")),
              "Зажми модификаторы или нажми клавишу с Super, Alt, Ctrl, Shift");
    // The events go straight to the handler, not through the window. Shift goes down, then the
    // flags return to 0 with no other key between, and that release is what ends the capture and
    // makes the modifier alone the shortcut.
    DictationHotkey::shared().handle({DictationKeyEvent::Type::flagsChanged, 60, HotCombo::shift, {}});
    DictationHotkey::shared().handle({DictationKeyEvent::Type::flagsChanged, 60, 0, {}});
    settle();
    EXPECT_FALSE(DictationHotkey::shared().recording());
    EXPECT_EQ(DictationHotkey::shared().label(), "правый Shift");
    EXPECT_EQ(text(QStringLiteral("hotkeysSheet.dictationHint")), "Удержать в любой программе - и говори");
}

} // namespace
