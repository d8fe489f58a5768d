// The widget controller over a fake screen and a manual clock: the forms and the stored choice,
// raising and lowering, following the tray, the size modes and pages, the clock, the saved page,
// the window watch; and the recording state's screenshot undo.

#include "SorvelStorage/UserDefaults.h"
#include "Panels/WidgetPanel.h"
#include "WidgetFixture.h"
#include "support/EventLoop.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>

// Drives one controller at a time through calls, settings and clock steps, then reads back its
// form, the shared layout and recording state, the stored choice and the journal. The fixture
// makes the controller on the first call, so a stored choice, the tray flag and the like are set
// up before it. Its services read the fixture's fields at the moment of the call, which is why
// changing a plain variable mid-test is enough to change the controller's world. Effects that
// arrive through the event loop are awaited or pumped; the rest are checked straight after the
// call. The imports link the static QML plugins in and stand at global scope, outside the
// namespaces.
Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)

using namespace sorvel;
using namespace sorvel::proto;

namespace sorvel::test {
namespace {

// The value under this key is the form's Russian display name, such as «Плавающий». Changing one
// of those names changes what an existing profile restores.
const QString formKey = QStringLiteral("sorvel.proto.widget.form");

// The raw variant is returned so that a test can tell a key never written (an invalid variant)
// from a choice stored as off; toString() gives an empty string for both.
QVariant storedForm() {
    return UserDefaults::standard()->value(formKey);
}

// Bypasses the controller, as if an earlier launch had left the value. The tests here call it
// before the controller is made, since the last choice is already known before restore() runs.
void storeForm(const QVariant& value) {
    UserDefaults::standard()->setValue(formKey, value);
}

class WidgetControllerTest : public WidgetTest {
protected:
    // Picks out the journal lines about the widget or the menu bar, in journal order. Comparing
    // the whole list therefore also proves that a message was written once, not at each look at
    // the tray.
    static QStringList widgetLines() {
        QStringList lines;
        for (const QString& line : journal())
            if (line.contains(QStringLiteral("виджет")) || line.contains(QStringLiteral("строка меню")))
                lines.append(line);
        return lines;
    }
};

// With no key stored the last choice already reads as floating, and restore() both shows that form
// and writes it. A stored value that names no form is a different case and leaves the widget off.
TEST_F(WidgetControllerTest, AFreshProfileShowsTheFloatingWidgetAndStoresIt) {
    WidgetController& widget = controller();
    EXPECT_EQ(widget.lastChosen(), WidgetForm::floating);
    widget.restore();
    EXPECT_EQ(widget.form(), WidgetForm::floating);
    EXPECT_EQ(storedForm().toString(), "Плавающий");
    ASSERT_NE(widget.panel(), nullptr) << journal().join('\n').toStdString();
    EXPECT_TRUE(widget.panel()->isVisible());
    EXPECT_TRUE(widget.clockRunning());
    EXPECT_TRUE(widget.menuBarWatchRunning());
    // A collapsed widget: only the handle takes clicks.
    EXPECT_EQ(widget.panel()->window()->mask(), QRegion(518, 698, 44, 44));
}

// Each case is a separate launch over the same defaults. A value that names no form, 42 included,
// must neither show a widget nor start the tray watch, and must remain in the settings exactly as
// it was.
TEST_F(WidgetControllerTest, AStoredChoiceIsRestoredAndAnythingElseKeepsItOff) {
    const struct {
        QVariant stored;
        std::optional<WidgetForm> shown;
    } cases[] = {
        {QString(), std::nullopt},
        {QStringLiteral("нечто"), std::nullopt},
        {42, std::nullopt},
        {QStringLiteral("У выреза"), WidgetForm::notch},
        {QStringLiteral("В строке меню"), WidgetForm::status},
    };
    for (const auto& c : cases) {
        storeForm(c.stored);
        // The previous controller is destroyed here, so a reference to it must not outlive its
        // round of the loop.
        WidgetController& widget = relaunch();
        widget.restore();
        EXPECT_EQ(widget.form(), c.shown) << c.stored.toString().toStdString();
        EXPECT_EQ(widget.menuBarWatchRunning(), c.shown.has_value());
        if (!c.shown) EXPECT_EQ(storedForm(), c.stored) << "nothing is written for a form that stays off";
    }
}

TEST_F(WidgetControllerTest, ShowingRemembersOnlyWhenAsked) {
    WidgetController& widget = controller();
    // The second argument decides whether the choice is remembered. With false the form changes on
    // screen only: the last choice stays floating and the key is still absent, not merely blank.
    widget.show(WidgetForm::notch, false);
    EXPECT_EQ(widget.form(), WidgetForm::notch);
    EXPECT_EQ(widget.lastChosen(), WidgetForm::floating);
    EXPECT_FALSE(storedForm().isValid());
    ASSERT_NE(widget.panel(), nullptr);
    // The strip is what takes clicks, not nothing.
    EXPECT_EQ(widget.panel()->window()->mask(), QRegion(0, 0, 404, 46));

    widget.show(WidgetForm::notch, true);
    // Turning the widget off stores a blank choice but leaves the last real one in the
    // controller's memory. That is how restore() finds the notch below; a new controller would
    // have only the blank value to go by.
    widget.show(std::nullopt, true);
    EXPECT_EQ(widget.form(), std::nullopt);
    EXPECT_EQ(widget.panel(), nullptr);
    EXPECT_EQ(storedForm().toString(), "");
    EXPECT_EQ(widget.lastChosen(), WidgetForm::notch) << "off keeps the last choice";
    // Processing or a call offer brings it back, and it is stored again.
    widget.restore();
    EXPECT_EQ(widget.form(), WidgetForm::notch);
    EXPECT_EQ(storedForm().toString(), "У выреза");
    // This overload takes the form by its stored name and remembers it without being asked to.
    widget.show(QStringLiteral("Плавающий"));
    EXPECT_EQ(widget.form(), WidgetForm::floating);
    EXPECT_EQ(storedForm().toString(), "Плавающий");
}

// Lowering depends on what the controller holds as the last choice, not on the stored value alone.
// Both halves store off, yet the first ends floating, because this run still remembers that form,
// and the second ends off, because the new controller has no last choice.
TEST_F(WidgetControllerTest, RaisingForAttentionAndLoweringAgain) {
    WidgetController& widget = controller();
    widget.show(WidgetForm::floating, true);
    widget.raiseForAttention();
    EXPECT_FALSE(widget.raised()) << "a floating widget only comes to the front";
    widget.lowerAfterAttention();
    EXPECT_EQ(widget.form(), WidgetForm::floating);

    // Turned off in this run, the widget comes back as it was chosen last.
    widget.show(std::nullopt, true);
    widget.raiseForAttention();
    EXPECT_TRUE(widget.raised());
    widget.lowerAfterAttention();
    EXPECT_EQ(widget.form(), WidgetForm::floating);
    EXPECT_EQ(storedForm().toString(), "") << "lowering writes no choice";

    // Chosen off at an earlier launch: it goes off again.
    widget.show(std::nullopt, true);
    // From here on the earlier reference is dangling, as relaunch() destroys the controller behind
    // it; only the new one may be used.
    WidgetController& next = relaunch();
    ASSERT_EQ(next.lastChosen(), std::nullopt);
    next.raiseForAttention();
    EXPECT_EQ(next.form(), WidgetForm::floating);
    EXPECT_TRUE(next.raised());
    EXPECT_TRUE(widgetLines().contains(
        QStringLiteral("состояние · виджет поднят поверх всего: в строке меню его сейчас не видно")));
    // Consent is given in three steps: a source begins, a request is made, and that same request
    // is allowed. It has to be in force before the lowering, or the check that it was withdrawn
    // would prove nothing.
    AgentLiveConsent::shared().begin({AgentLiveSource::Kind::recording, QStringLiteral("s1")});
    const auto asked = AgentLiveConsent::shared().request();
    ASSERT_TRUE(asked);
    ASSERT_TRUE(AgentLiveConsent::shared().allow(*asked));
    next.lowerAfterAttention();
    EXPECT_EQ(next.form(), std::nullopt) << "the widget chosen off goes off again";
    EXPECT_FALSE(AgentLiveConsent::shared().isAllowed()) << "and the assistant stops seeing the call";
    // The consent object is shared by the whole process, so the source begun above is ended here
    // and does not reach the next test.
    AgentLiveConsent::shared().end({AgentLiveSource::Kind::recording, QStringLiteral("s1")});
}

// The fallback to floating counts as raised and is not a choice: the stored form stays the status
// one throughout, which is what lets the widget return to the tray.
TEST_F(WidgetControllerTest, WithoutATrayTheStatusFormFloatsAndComesBackWhenOneAppears) {
    storeForm(QStringLiteral("В строке меню"));
    tray = false;
    WidgetController& widget = controller();
    widget.restore();
    EXPECT_EQ(widget.form(), WidgetForm::floating);
    EXPECT_TRUE(widget.raised());
    EXPECT_EQ(widgetLines(), QStringList{QStringLiteral("состояние · строка меню спрятана - вышел плавающий виджет")});

    // Two seconds on the manual clock are enough for the tray watch to look again. The tray flag
    // is read at that look, so setting it alone changes nothing until time passes.
    pass(std::chrono::seconds(2));
    EXPECT_EQ(widget.form(), WidgetForm::floating) << "still no tray: it stays afloat, and says so once";
    tray = true;
    pass(std::chrono::seconds(2));
    EXPECT_EQ(widget.form(), WidgetForm::status);
    EXPECT_FALSE(widget.raised());
    EXPECT_NE(widget.statusItem(), nullptr);
    EXPECT_EQ(widgetLines(), (QStringList{QStringLiteral("состояние · строка меню спрятана - вышел плавающий виджет"),
                                          QStringLiteral("состояние · строка меню вернулась - виджет ушёл обратно в неё")}));
    EXPECT_EQ(storedForm().toString(), "В строке меню");

    // A widget raised from the tray goes back into it at the next look.
    widget.raiseForAttention();
    EXPECT_EQ(widget.form(), WidgetForm::floating);
    pass(std::chrono::seconds(2));
    EXPECT_EQ(widget.form(), WidgetForm::status);
}

// The fixture's counter goes up when the controller reports things as seen. Setting the mode
// already held leaves it at 0, and opening the dialogue makes it 1 and closes the scope list.
TEST_F(WidgetControllerTest, ModesMoveThePagesAsTheyShould) {
    WidgetController& widget = controller();
    widget.setMode(WidgetMode::collapsed);
    EXPECT_EQ(seen, 0) << "the mode already held changes nothing";

    layout.setScopeOpen(true);
    widget.setMode(WidgetMode::chat);
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(layout.scopeOpen());
    layout.setPage(WidgetPage::moment);
    widget.setMode(WidgetMode::collapsed);
    EXPECT_EQ(layout.page(), WidgetPage::moment) << "collapsing keeps the page";
    EXPECT_EQ(layout.lastOpenMode(), WidgetMode::chat);
    widget.toggle();
    EXPECT_EQ(layout.mode(), WidgetMode::chat) << "the handle opens to the last open mode";
    widget.setMode(WidgetMode::compact);
    EXPECT_EQ(layout.page(), WidgetPage::search) << "from the dialogue to the compact pane: the search page";
    EXPECT_EQ(layout.visibleSize(), QSizeF(340, 152));
    // The dialogue's size is kept apart from the compact one: set while the pane is compact, it
    // shows only once the mode is chat, and collapsing gives 44 × 44 whatever it was.
    layout.setChatSize({600, 500});
    widget.setMode(WidgetMode::chat);
    EXPECT_EQ(layout.visibleSize(), QSizeF(600, 500));
    widget.setMode(WidgetMode::collapsed);
    EXPECT_EQ(layout.visibleSize(), QSizeF(44, 44));

    // The measured height is held between bounds: 95.2 comes out as 110 and 705 as 700. Going from
    // 300 to 300.9 leaves 300, so a fraction of a point does not resize the pane.
    widget.updateCompactHeight(95.2);
    EXPECT_EQ(layout.compactHeight(), 110);
    widget.updateCompactHeight(705);
    EXPECT_EQ(layout.compactHeight(), 700);
    widget.updateCompactHeight(300);
    widget.updateCompactHeight(300.9);
    EXPECT_EQ(layout.compactHeight(), 300);
}

// The saved page is filled in two steps. The stop takes the last mark, its note and the session
// being recorded; the record's number comes later and is accepted only for that session.
TEST_F(WidgetControllerTest, ARecordingOpensTheRecordPageAndItsStopTheSavedPage) {
    WidgetController& widget = controller();
    widget.startClock();
    // Leftovers of an earlier recording, put in by hand so that the new one can be seen to clear
    // them.
    layout.setSavedRecord(7);
    layout.setSavedNote(QStringLiteral("старое"));
    recording.setRecording(true);
    ASSERT_TRUE(waitUntil([&] { return layout.page() == WidgetPage::record; }));
    EXPECT_EQ(layout.mode(), WidgetMode::compact) << "a collapsed widget opens";
    EXPECT_EQ(layout.savedRecord(), std::nullopt);
    EXPECT_EQ(layout.savedNote(), "");

    recording.setMarkSeconds({10, 20});
    recording.setLastMark(20);
    recording.setMarkNotes({{20, QStringLiteral("бюджет")}});
    session = QStringLiteral("session-1");
    // The stop is reported while the recording state still holds its marks. The last mark is 20
    // and the notes have an entry for 20, so the saved moment becomes 20 and the note «бюджет».
    widget.recordStopped();
    recording.setRecording(false);
    EXPECT_EQ(layout.page(), WidgetPage::saved);
    EXPECT_EQ(layout.savedMoment(), 20);
    EXPECT_EQ(layout.savedNote(), "бюджет");
    EXPECT_EQ(layout.pendingSession(), "session-1");

    // An archived record without a session, or with session-2, does not match the pending
    // session-1 and is dropped. Only the third call sets the number 5.
    widget.recordArchived(5, std::nullopt);
    widget.recordArchived(5, QStringLiteral("session-2"));
    EXPECT_EQ(layout.savedRecord(), std::nullopt) << "another session's record is not this one";
    widget.recordArchived(5, QStringLiteral("session-1"));
    EXPECT_EQ(layout.savedRecord(), 5);

    // In the dialogue a new recording keeps the mode and only turns the page; a stop without a mark
    // leaves the page alone.
    widget.setMode(WidgetMode::chat);
    layout.setPage(WidgetPage::search);
    recording.setRecording(true);
    ASSERT_TRUE(waitUntil([&] { return layout.page() == WidgetPage::record; }));
    EXPECT_EQ(layout.mode(), WidgetMode::chat);
    recording.setLastMark(std::nullopt);
    widget.recordStopped();
    EXPECT_EQ(layout.page(), WidgetPage::record);
    EXPECT_EQ(layout.savedMoment(), std::nullopt);
    EXPECT_EQ(layout.savedNote(), "");
}

// Fault mended: a stop that filed no record (not confirmed, nothing recorded, a library that
// would not take it) left the saved page on «Сохраняю запись…» for good, its start button held.
TEST_F(WidgetControllerTest, AStopThatFilesNoRecordLeavesTheSavedPageAndOneThatDoesKeepsIt) {
    WidgetController& widget = controller();
    widget.startClock();
    session = QStringLiteral("session-1");
    // The filed round goes first on purpose of the check: it leaves record 5 behind, so the empty
    // record at the end of the second round shows that nothing carries over between recordings.
    for (const bool filed : {true, false}) {
        SCOPED_TRACE(filed ? "filed" : "not filed");
        recording.setRecording(true);
        ASSERT_TRUE(waitUntil([&] { return layout.page() == WidgetPage::record; }));
        EXPECT_EQ(layout.savedReason(), "") << "a new recording forgets the last one's reason";
        // No mark is set in this test, so it is the reason that opens the saved page; a stop with
        // neither leaves the page where it was.
        widget.recordStopped(
            QStringLiteral("Запись прервалась: На диске не осталось места - сохранено 37 с записи"));
        recording.setRecording(false);
        EXPECT_EQ(layout.page(), WidgetPage::saved);
        EXPECT_EQ(layout.savedReason(),
                  "Запись прервалась: На диске не осталось места - сохранено 37 с записи");
        if (filed) widget.recordArchived(5, QStringLiteral("session-1"));
        // Comes after the record has had its chance to be filed. With a record in place the page
        // and the pending session stay; without one the session is forgotten and the search page
        // returns.
        widget.stopHandedOver();
        EXPECT_EQ(layout.page(), filed ? WidgetPage::saved : WidgetPage::search);
        EXPECT_EQ(layout.savedRecord(), filed ? std::optional(5) : std::nullopt);
        EXPECT_EQ(layout.pendingSession(), filed ? std::optional(QStringLiteral("session-1")) : std::nullopt);
    }
    // A stop asked for has no reason to tell.
    recording.setRecording(true);
    ASSERT_TRUE(waitUntil([&] { return layout.page() == WidgetPage::record; }));
    widget.recordStopped();
    EXPECT_EQ(layout.savedReason(), "");
}

// The seconds have two sources. The recorder's answer is used as it is, 12 here; the demo takes
// the time passed since the clock was started, 30 after the 30 seconds let by.
TEST_F(WidgetControllerTest, TheClockFollowsTheRecorderOrTheDemoFromItsFirstStart) {
    WidgetController& widget = controller();
    widget.startClock();
    widget.startClock();
    recording.setRecording(true);
    recorded = 12;
    widget.tick();
    EXPECT_EQ(recording.seconds(), 12);
    recorded.reset();
    pass(std::chrono::seconds(30));
    widget.tick();
    EXPECT_EQ(recording.seconds(), 12) << "a recorder that cannot tell leaves the seconds";
    demo = true;
    widget.tick();
    EXPECT_EQ(recording.seconds(), 30) << "the demo counts from the clock's first start";
    recording.setRecording(false);
    // Had the demo gone on counting, this would read 35.
    pass(std::chrono::seconds(5));
    widget.tick();
    EXPECT_EQ(recording.seconds(), 30) << "nothing ticks without a recording";
}

// The blank stored choice keeps the widget off, so a form that appears can only come from the
// minimising. The watch starts before the window exists and still has to notice it.
TEST_F(WidgetControllerTest, AMinimisedWindowRaisesTheWidgetOnlyDuringARecording) {
    storeForm(QString());
    WidgetController& widget = controller();
    widget.watchWindow();
    QWindow window;
    window.setTitle(QStringLiteral("SORVEL"));
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    window.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.form(), std::nullopt) << "no recording: nothing happens";

    // The window is brought back first, so that minimising it again is a real change of state and
    // is reported a second time.
    window.setWindowState(Qt::WindowNoState);
    recording.setRecording(true);
    window.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(waitUntil([&] { return widget.form() == WidgetForm::floating; }));
    EXPECT_TRUE(widgetLines().contains(QStringLiteral("состояние · окно свернули во время записи - вышел виджет")));
    window.setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(waitUntil([&] { return !widget.form(); })) << "the window back: the widget goes off again";
}

// In the status form the popover exists from the start but is hidden, and only opening it counts
// as seeing. Turning the widget off removes both the tray item and the popover, so pointers to
// them must not be kept.
TEST_F(WidgetControllerTest, TheTrayItemOpensItsPopoverAndClearsTheUnreadCount) {
    storeForm(QStringLiteral("В строке меню"));
    WidgetController& widget = controller();
    widget.restore();
    ASSERT_EQ(widget.form(), WidgetForm::status);
    ASSERT_NE(widget.popover(), nullptr);
    EXPECT_FALSE(widget.isPanelVisible());
    EXPECT_EQ(widget.statusItem()->toolTip(), "SORVEL");
    widget.toggleStatusPopover();
    EXPECT_TRUE(widget.isPanelVisible());
    EXPECT_EQ(seen, 1);
    widget.toggleStatusPopover();
    EXPECT_FALSE(widget.isPanelVisible());
    EXPECT_EQ(seen, 1) << "closing does not mark anything seen";
    widget.show(std::nullopt, false);
    EXPECT_EQ(widget.statusItem(), nullptr);
    EXPECT_EQ(widget.popover(), nullptr);
}

// Undoing removes the entry at the last shot's second and makes the remaining one the last: from
// 10 and 20 it goes back to 10, then to none, with both the file and the second cleared. Each
// removal writes its time to the journal, 20 as 00:20.
TEST_F(WidgetControllerTest, TheLastScreenshotIsTakenBackAndTheOneBeforeItComesForward) {
    recording.setRecording(true);
    recording.setShotFiles({{10, QStringLiteral("/s/shot-10.png")}, {20, QStringLiteral("/s/shot-20.png")}});
    recording.setLastShot(QStringLiteral("/s/shot-20.png"));
    recording.setLastShotSecond(20);
    recording.undoLastShot();
    EXPECT_EQ(recording.shotFiles(), (RecordingState::Shots{{10, QStringLiteral("/s/shot-10.png")}}));
    EXPECT_EQ(recording.lastShot(), "/s/shot-10.png");
    EXPECT_EQ(recording.lastShotSecond(), 10);
    recording.undoLastShot();
    EXPECT_TRUE(recording.shotFiles().empty());
    EXPECT_EQ(recording.lastShot(), std::nullopt);
    EXPECT_EQ(recording.lastShotSecond(), std::nullopt);
    EXPECT_EQ(journal().filter(QStringLiteral("снимок убран")),
              (QStringList{QStringLiteral("действие · снимок убран из транскрипта на 00:20"),
                           QStringLiteral("действие · снимок убран из транскрипта на 00:10")}));

    // A shot whose file is no longer the one listed for its second is left alone.
    recording.setShotFiles({{30, QStringLiteral("/s/other.png")}});
    recording.setLastShot(QStringLiteral("/s/shot-30.png"));
    recording.setLastShotSecond(30);
    recording.undoLastShot();
    EXPECT_EQ(recording.shotFiles().size(), 1u);
    recording.setRecording(false);
    // The last shot now does match the file listed at 30, so the ended recording is the only thing
    // that keeps it from being removed.
    recording.setLastShot(QStringLiteral("/s/other.png"));
    recording.undoLastShot();
    EXPECT_EQ(recording.shotFiles().size(), 1u) << "after the stop nothing is undone";
}

} // namespace
} // namespace sorvel::test
