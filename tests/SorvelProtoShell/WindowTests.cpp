// The real window: the application's root QML with its real state objects, on the offscreen
// platform, over a real library in the test's own home with two recordings whose audio lies in
// session folders. Each case is its own process, so the shared objects are its own too.

#include "../SorvelProto/JournalFiles.h"
#include "Account/AuthState.h"
#include "Diagnostics/ConsentState.h"
#include "Diagnostics/ProblemReport.h"
#include "Launch/AppLock.h"
#include "Library/ExportPanels.h"
#include "Library/Library.h"
#include "Library/LibraryStore.h"
#include "Notes/NotesState.h"
#include "Notices/NoticeCenter.h"
#include "Playback/Sound.h"
#include "Search/SearchSources.h"
#include "Search/SearchState.h"
#include "Settings/SettingsState.h"
#include "RootState/AppState.h"
#include "Shell/TestDriver.h"
#include "ShellFixture.h"
#include "WindowFixture.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelVault/VaultLocationStore.h"
#include "SorvelVault/VaultNode.h"
#include "support/EventLoop.h"
#include "support/SceneItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// A statically linked QML module is registered only if something in the executable refers to its
// plugin class. These macros supply that reference; without them the linker may drop the plugins,
// and the root QML would fail on its imports.
Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_JournalPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_RecordsPlugin)

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// Fills the library with two recordings and opens the window over them before a case begins. When
// `here` is false the constructor leaves early, with no recordings added and no window opened by
// it, so the cases repeat that check before they touch `window`, `kept` or `gone`.
class WindowTest : public test::WindowWorld {
protected:
    // A window of a later start, the journal consent given at an earlier one; or the first start.
    explicit WindowTest(bool consentGiven = true)
        : WindowWorld(consentGiven) {
        if (!here) return;
        // The order matters: the introduction is hidden and both recordings are in the library
        // before openWindow(), so the QML's first bindings already see two records. The sidebar
        // count "2", the feed count 2 and the driver's filterCount 2 in the cases below rest on
        // this.
        Library& library = Library::shared();
        library.hideIntroduction();
        kept = addRecording(library, QStringLiteral("Планёрка"), QStringLiteral("S-kept"));
        // The session folder's name returns in the Trash: the deletion case expects an entry
        // S-gone and its S-gone.trashinfo.
        gone = addRecording(library, QStringLiteral("Интервью"), QStringLiteral("S-gone"));
        openWindow();
    }
    // The record menu's "Удалить".
    void deleteShown() {
        // The record menu has to be opened first, as its delete entry is what the second click
        // presses. This acts on the record now shown and stops at the confirmation card, leaving
        // the caller to confirm or cancel.
        click(QStringLiteral("detail.menu"));
        click(QStringLiteral("detail.menu.delete"));
    }
    // Names of the entries in one part of the test home's Trash, "files" or "info", sorted and
    // with hidden ones included, so a stray dot file would show up in a comparison. A folder that
    // does not exist gives an empty list, the same as an emptied one.
    [[nodiscard]] QStringList trashed(const QString& part) const {
        return QDir(home.dataHome() + QStringLiteral("/Trash/") + part)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    // The record that outlives the deletion case; the cases use its id to tell which record is
    // current.
    Recording kept;
    Recording gone;
};

TEST_F(WindowTest, SectionsJournalTheirRoutesAndTheLibraryWidensTheWindow) {
    if (!here) return;
    // An ASSERT leaves the test body at once, which is needed here because the following lines
    // dereference the window.
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), "SORVEL");
    EXPECT_EQ(window->minimumWidth(), 900);
    EXPECT_EQ(window->minimumHeight(), 620);
    EXPECT_TRUE(shown(QStringLiteral("addScreen")));
    EXPECT_FALSE(shown(QStringLiteral("laneColumn"))) << "the add route has no lane";

    // 1000 lies between the add screen's minimum of 900 and the library's 1224, so the width found
    // after the click can only come from the window being enlarged.
    window->resize(1000, 700);
    settle();
    click(QStringLiteral("nav.recordings"));
    EXPECT_EQ(AppState::shared().route(), Route::library);
    EXPECT_EQ(window->minimumWidth(), 1224);
    EXPECT_GE(window->width(), 1224) << "a window narrower than the minimum is enlarged";
    EXPECT_TRUE(shown(QStringLiteral("laneColumn")));
    EXPECT_TRUE(shown(QStringLiteral("detailScreen")));

    click(QStringLiteral("nav.collapse"));
    // Collapsing the sidebar takes 80 off the library's minimum: 1224 - 80 = 1144.
    EXPECT_EQ(window->minimumWidth(), 1144);
    click(QStringLiteral("nav.notes"));
    // Notes are a filter within the library route, not a route of their own. That is why the
    // journal at the end of this case holds "library" twice, once for the recordings and once for
    // the notes.
    EXPECT_EQ(AppState::shared().filter(), Filter::notes);
    EXPECT_TRUE(shown(QStringLiteral("notesTree")));
    EXPECT_TRUE(shown(QStringLiteral("noteEditor")));
    EXPECT_FALSE(shown(QStringLiteral("laneColumn"))) << "the old section has slid away";
    click(QStringLiteral("nav.tasks"));
    // The tasks route falls back to the general minimum of 900; the 80 saved by the collapsed
    // sidebar is not taken off here.
    EXPECT_EQ(window->minimumWidth(), 900);
    EXPECT_TRUE(shown(QStringLiteral("monthPanel")));
    EXPECT_TRUE(shown(QStringLiteral("calendarScreen")));
    click(QStringLiteral("nav.add"));

    // Four section clicks give four lines in click order. The collapse click adds none, and
    // neither does the start on the add route, as the only "add" line is the last one.
    EXPECT_EQ(journal().filter(QStringLiteral("переход → ")),
              (QStringList{"экран · переход → library", "экран · переход → library",
                           "экран · переход → tasks", "экран · переход → add"}));
}

// Fault mended: every new record (each file of a batch import, each second of a recording's clock)
// made the sidebar's rows anew, so a press that came just before lost its click. The rows stay and
// only read their new counts.
TEST_F(WindowTest, ASidebarClickStillOpensItsSectionWhenARecordArrivesDuringThePress) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(shown(QStringLiteral("addScreen")));
    // A QPointer turns null when its item is destroyed. Should the row be rebuilt, the comparison
    // at the end sets null against the new row and fails, even if the new row happened to get the
    // old address.
    const QPointer<QQuickItem> entry = item(QStringLiteral("nav.recordings"));
    // The point is taken once and used for both press and release, so the pointer stays put while
    // the count changes. It is optional, hence the check before it is dereferenced.
    const std::optional<QPoint> at =
        test::restingSceneItemCentre(window->contentItem(), QStringLiteral("nav.recordings"));
    ASSERT_TRUE(entry && at);
    // Looks the row up again on each call, so it reads the count of whichever row is in the scene
    // at that moment. A missing count label gives an empty string, which matches neither "2" nor
    // "3".
    const auto count = [&] {
        QQuickItem* shownCount = findItem(item(QStringLiteral("nav.recordings")), QStringLiteral("nav.count"));
        return shownCount ? shownCount->property("text").toString() : QString();
    };
    // Establishes the starting count, so that "3" below proves the new record reached the sidebar
    // between press and release.
    ASSERT_EQ(count(), "2");

    // Press and release are sent apart because a click counts only if the item that took the press
    // is still there for the release. Waiting for the count in between runs the event loop, which
    // gives the QML the chance to update its rows while the button is down.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, *at);
    addRecording(Library::shared(), QStringLiteral("Созвон"), QStringLiteral("S-new"));
    ASSERT_TRUE(test::waitUntil([&] { return count() == "3"; }));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, *at);
    settle();
    EXPECT_EQ(AppState::shared().route(), Route::library);
    EXPECT_EQ(item(QStringLiteral("nav.recordings")), entry.data()) << "the row was made anew";
}

// The same two recordings and window as WindowTest, but with the journal consent not yet given, so
// the consent screen is what the window starts with.
class FirstStartWindowTest : public WindowTest {
protected:
    FirstStartWindowTest()
        : WindowTest(false) {}
};

TEST_F(FirstStartWindowTest, TheConsentScreenComesBeforeTheAccountScreensAndFadesOnceGiven) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(shown(QStringLiteral("consentLayer")));
    // item() returning null means the main screen is not in the scene at all, which is stronger
    // than being hidden behind the consent layer.
    EXPECT_EQ(item(QStringLiteral("protoRoot")), nullptr) << "signed in, the main screen waits for consent";
    EXPECT_EQ(window->minimumWidth(), 900);

    ConsentState::shared().accept();
    // While the consent screen fades out, clicks already reach the window underneath.
    test::spin(std::chrono::milliseconds(60));
    // Checks that 60 ms was short enough: if the layer had already gone, the click below would no
    // longer test a press made during the fade.
    ASSERT_TRUE(shown(QStringLiteral("consentLayer")));
    click(QStringLiteral("nav.recordings"));
    EXPECT_EQ(AppState::shared().route(), Route::library);
    EXPECT_FALSE(shown(QStringLiteral("consentLayer")));
    EXPECT_TRUE(shown(QStringLiteral("protoRoot")));
}

// Opens the report from the support panel, then closes it in two ways, by Escape and by a click on
// the scrim, and finally sets it against the lock.
TEST_F(WindowTest, TheProblemReportOpensOverTheWindowButNeverOverTheLock) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    ProblemReport& report = ProblemReport::shared();
    // Leaves an outcome behind on purpose, so the empty result after opening shows that opening
    // cleared it, not that there was never one.
    report.setResult(QStringLiteral("Отчёт отправлен"));
    click(QStringLiteral("nav.support"));
    click(QStringLiteral("supportPanel.report"));
    ASSERT_TRUE(shown(QStringLiteral("problemReportCard")));
    EXPECT_EQ(report.result(), QString()) << "a new report starts without the last one's outcome";
    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(report.open());
    EXPECT_FALSE(shown(QStringLiteral("problemReportCard")));

    // A click on the card stays with it; one on the scrim beside it closes the card and reaches
    // nothing underneath.
    report.setOpen(true);
    settle();
    QQuickItem* card = item(QStringLiteral("problemReportCard"));
    ASSERT_NE(card, nullptr);
    // (8, 8) is counted from the card's own corner and mapped to the scene, so the press lands
    // just inside the card's edge wherever the window has placed it.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, card->mapToScene(QPointF(8, 8)).toPoint());
    settle();
    EXPECT_TRUE(report.open());
    // Aims at the recordings entry under the scrim. Had the press gone through, the route would be
    // library; it must still be add, the route the window started with.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(QStringLiteral("nav.recordings")));
    settle();
    EXPECT_FALSE(report.open());
    EXPECT_EQ(AppState::shared().route(), Route::add) << "the closing click reached no navigation";

    // The lock is set before the report is opened. The open state is accepted while locked, yet no
    // card exists in the scene until the lock is lifted; the card then appears without a second
    // setOpen().
    AppLock::shared().setLocked(true);
    report.setOpen(true);
    settle();
    EXPECT_TRUE(shown(QStringLiteral("lockScreen")));
    EXPECT_EQ(item(QStringLiteral("protoRoot")), nullptr) << "the lock hides everything";
    EXPECT_EQ(item(QStringLiteral("problemReportCard")), nullptr);
    AppLock::shared().setLocked(false);
    settle();
    EXPECT_EQ(item(QStringLiteral("lockScreen")), nullptr);
    EXPECT_TRUE(shown(QStringLiteral("protoRoot")));
    EXPECT_TRUE(shown(QStringLiteral("problemReportCard")));
}

TEST_F(WindowTest, TheWindowAnswersTheExportsAndShowsTheFeedAndTheJournalSettings) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    // Only asks whether a handler has been installed; no dialog is opened here.
    EXPECT_TRUE(ExportPanels::shared().saveFile) << "the window's dialogs answer the exports";
    EXPECT_TRUE(shown(QStringLiteral("addScreen.feed")));
    // The feed lists the library's records and opens them in the library.
    QQuickItem* feed = item(QStringLiteral("addScreen.feed"));
    ASSERT_NE(feed, nullptr);
    // The item's `feed` property is itself an object with a `count` of its own, 2 for the two
    // recordings added by the fixture.
    EXPECT_EQ(feed->property("feed").value<QObject*>()->property("count").toInt(), 2);
    click(QStringLiteral("nav.settings"));
    // The journal settings live in the data page's support fold.
    SettingsState::shared().showSupport();
    settle();
    EXPECT_TRUE(shown(QStringLiteral("settingsDetail.journal")));
    SettingsState::shared().setSupportExpanded(false);
}

// The notes' move prompt is the window's own dialog: "Без папки", then the folders with the
// note's own chosen; "Перенести" moves the note into the folder picked.
TEST_F(WindowTest, TheMovePromptAsksInTheWindowAndMovesTheNote) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    const QString root = vault::VaultLocationStore::live().rootURL();
    // Two notes in two folders, so the prompt has three entries: index 0 is "Без папки", 1 is
    // "Альфа" and 2 is "Бета". The QFile closes at the end of each pass, so the text is on disk
    // before the notes are loaded.
    for (const char* name : {"Альфа/План.md", "Бета/Другое.md"}) {
        const QString path = root + QLatin1Char('/') + QString::fromUtf8(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("текст");
    }
    NotesState& notes = NotesState::shared();
    notes.load();
    // The path is normalized here just as in the later comparison with selected(); a path spelt in
    // another form would not compare equal.
    notes.open(vault::vaultNormalized(root + QStringLiteral("/Альфа/План.md")));
    notes.movePrompt();
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("moveDialog.folder")); }));
    QQuickItem* folders = item(QStringLiteral("moveDialog.folder"));
    EXPECT_EQ(folders->property("count").toInt(), 3);
    // The prompt starts on the note's own folder: the note lies in "Альфа", which is entry 1.
    EXPECT_EQ(folders->property("currentIndex").toInt(), 1);
    EXPECT_EQ(folders->property("currentText").toString(), QStringLiteral("Альфа"));
    EXPECT_EQ(item(QStringLiteral("moveDialog.note"))->property("text").toString(), QStringLiteral("План"));
    // Picks entry 2, "Бета", directly on the folder list, without opening it.
    folders->setProperty("currentIndex", 2);
    click(QStringLiteral("moveDialog.move"));
    // The move is judged by the file on disk. Only when the note stands in its new folder is the
    // selection compared, which must have followed it to the new path.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(root + QStringLiteral("/Бета/План.md")); }));
    EXPECT_EQ(notes.selected(), vault::vaultNormalized(root + QStringLiteral("/Бета/План.md")));
    // The first prompt has to be gone before the next one is asked for; otherwise the wait for the
    // cancel button could be met by the old dialog.
    EXPECT_TRUE(test::waitUntil([&] { return !shown(QStringLiteral("moveDialog.folder")); }));

    notes.movePrompt();
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("moveDialog.cancel")); }));
    click(QStringLiteral("moveDialog.cancel"));
    // There is no event to wait for when nothing should happen, so the loop runs for 100 ms to
    // give a wrongly started move time to show.
    test::spin(std::chrono::milliseconds(100));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Бета/План.md"))) << "«Отмена» moves nothing";
}

TEST_F(WindowTest, ADeletedRecordGoesToTheTrashAndCtrlZBringsItBack) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    // deleteShown() works on the record on screen, so the one to be deleted is opened first.
    AppState::shared().openItem(gone.id, Filter::all);
    settle();
    deleteShown();
    ASSERT_TRUE(shown(QStringLiteral("deleteConfirm")));
    EXPECT_EQ(item(QStringLiteral("deleteConfirm.question"))->property("text").toString(),
              "Удалить «Интервью»?");
    EXPECT_EQ(item(QStringLiteral("deleteConfirm.consequence"))->property("text").toString(),
              "Аудио уедет в Корзину, расшифровка и саммари удалятся. Вернуть можно сразу после удаления.");
    click(QStringLiteral("deleteConfirm.delete"));

    EXPECT_FALSE(shown(QStringLiteral("deleteConfirm")));
    // The session folder goes to the Trash as a whole: it leaves its place, appears under "files"
    // by its own name and gets a matching .trashinfo under "info", the layout that Linux desktops
    // share.
    EXPECT_FALSE(QFileInfo::exists(gone.folder));
    EXPECT_EQ(trashed(QStringLiteral("files")), QStringList{"S-gone"});
    EXPECT_EQ(trashed(QStringLiteral("info")), QStringList{"S-gone.trashinfo"});
    const QString info = QString::fromUtf8(test::readBytes(home.dataHome() + "/Trash/info/S-gone.trashinfo"));
    // Only the start of the entry is compared, since the path after it depends on where the test's
    // home lies.
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=")) << info.toStdString();
    // Reads the library's file itself, so the deletion must have been saved and not merely made in
    // memory. The line after it makes sure that the other record was kept in the same file.
    EXPECT_FALSE(QString::fromUtf8(test::readBytes(LibraryStore::fileURL())).contains("Интервью"));
    EXPECT_TRUE(QString::fromUtf8(test::readBytes(LibraryStore::fileURL())).contains("Планёрка"));
    // With the shown record gone, the remaining one becomes current.
    EXPECT_EQ(AppState::shared().currentID(), kept.id);

    // Undo has to reverse each effect checked above: the audio is back in its folder, both parts
    // of the Trash are empty, the record is in the saved library again and it is the current one.
    press(Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(QFileInfo::exists(gone.audio));
    EXPECT_TRUE(trashed(QStringLiteral("files")).isEmpty());
    EXPECT_TRUE(trashed(QStringLiteral("info")).isEmpty());
    EXPECT_TRUE(QString::fromUtf8(test::readBytes(LibraryStore::fileURL())).contains("Интервью"));
    EXPECT_EQ(AppState::shared().currentID(), gone.id);
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · Ctrl+Z: удаление записи")));
    ASSERT_TRUE(shown(QStringLiteral("undoNotice")));
    EXPECT_EQ(item(QStringLiteral("undoNotice.text"))->property("text").toString(),
              "Отменено: удаление записи");
    EXPECT_TRUE(test::waitUntil([&] { return !shown(QStringLiteral("undoNotice")); }))
        << "the notice goes by itself";
    // The state behind the notice must be empty too; a hidden item alone could still hold an old
    // text.
    EXPECT_EQ(AppState::shared().undoNotice(), std::nullopt);
}

TEST_F(WindowTest, CancellingTheConfirmationDeletesNothing) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    AppState::shared().openItem(gone.id, Filter::all);
    settle();
    deleteShown();
    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(shown(QStringLiteral("deleteConfirm")));
    // Asked a second time, because Escape has just closed the first confirmation and the click on
    // the backdrop is a separate way to cancel.
    deleteShown();
    // The card sits in the middle of the backdrop: a click beside it, below the menu bar.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(20, window->height() - 20));
    settle();
    EXPECT_FALSE(shown(QStringLiteral("deleteConfirm")));
    EXPECT_TRUE(QFileInfo::exists(gone.audio));
    EXPECT_TRUE(Library::shared().item(gone.id));
}

TEST_F(WindowTest, SpaceTypesInATextFieldAndPlaysElsewhere) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    AppState& state = AppState::shared();
    state.openItem(kept.id, Filter::all);
    settle();
    // The key code is what a shortcut goes by, while the text is what a field would insert. Both
    // are sent, as from a real keyboard, so the same press can start playback here and type a
    // space further down.
    press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(state.playing());
    press(Qt::Key_Right);
    // One Right arrow brings the position to 5. The same 5 is expected after the typing below,
    // which holds only as long as nothing but the arrows moves the position during this case.
    EXPECT_EQ(state.position(), 5);

    click(QStringLiteral("lane.search"));
    press(Qt::Key_P, Qt::NoModifier, QStringLiteral("п"));
    press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Three arrows for two characters: after "п " the cursor goes from 2 to 1 to 0, and the third
    // press finds it already at the start. If the field let that one go, the player would take it
    // and the position would leave 5.
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(state.query(), QStringLiteral("п "));
    EXPECT_TRUE(state.playing()) << "the space went into the field";
    EXPECT_EQ(state.position(), 5) << "the arrows stayed in the field, also at its start";
}

TEST_F(WindowTest, EscapeAndAClickOutsideCloseThePopoversAndThatClickReachesNothing) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    AppState& state = AppState::shared();
    state.openItem(kept.id, Filter::all);
    settle();
    // A layer that stayed enabled while closed could swallow clicks meant for the lane.
    EXPECT_FALSE(item(QStringLiteral("popoverLayer"))->isEnabled()) << "closed, the layer takes no input";
    press(Qt::Key_Escape);
    EXPECT_EQ(state.currentID(), kept.id) << "Escape with nothing open changes nothing";

    click(QStringLiteral("nav.notices"));
    EXPECT_TRUE(NoticeCenter::shared().open());
    EXPECT_TRUE(shown(QStringLiteral("noticePanel")));
    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(NoticeCenter::shared().open());

    click(QStringLiteral("nav.notices"));
    // Two popovers are open at once, so one click outside must close both.
    state.setThemeBarOpen(true);
    settle();
    // Picks the row that does not hold the current record, whichever way the lane is sorted: if
    // `kept` is row 0, the target is row 1, otherwise row 0. Clicking the current record's own row
    // would prove nothing.
    const QString other =
        state.items().value(0).id == kept.id ? QStringLiteral("lane.row.1") : QStringLiteral("lane.row.0");
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(other));
    settle();
    EXPECT_FALSE(NoticeCenter::shared().open());
    EXPECT_FALSE(state.themeBarOpen());
    EXPECT_EQ(state.currentID(), kept.id) << "the closing click reached no row";
    // The same row again, now with nothing open. That it becomes current shows the earlier click
    // was well aimed and was held back by the layer.
    click(other);
    EXPECT_EQ(state.currentID(), gone.id) << "with nothing open, clicks reach the lane";
}

// The search popup in the real window over the real library and notes folder: quick typing
// gives one search, Return and a click open records, notes and settings pages, and a note written
// while the window runs is found once the watcher has told.
class SearchWindowTest : public WindowTest {
protected:
    SearchWindowTest() {
        // The early return in the base constructor ends only that constructor, so this one needs
        // the check as well.
        if (!here) return;
        notesRoot = vault::VaultLocationStore::live().rootURL();
        writeNote(QStringLiteral("Работа/Бюджет.md"), "план");
        writeNote(QStringLiteral("Идеи.md"), "Первая строка\nпро бюджет отдела\nи прочее");
        // The window is open by now, so this record and the notes above reach an application that
        // is already running. The word sought is both in the title and in the transcript, yet the
        // record must be found as one result.
        budget = addRecording(Library::shared(), QStringLiteral("Квартальный бюджет"), QStringLiteral("S-budget"),
                              QStringLiteral("Обсудили бюджет на квартал"));
        // Starts from default sources and replaces one of them: instead of showing a settings
        // page, it notes the page's name in `pages` for the case to compare.
        SearchSources::shared() = {};
        SearchSources::shared().showSettingsPage = [this](const QString& page) { pages.append(page); };
        NotesState::shared().load();
        // Lets the notes finish loading before a case types, as a search made earlier could miss
        // them.
        test::waitUntil([] { return NotesState::shared().loads() >= 1; });
    }
    // The handler above captures this fixture, and the shared sources outlive it; resetting them
    // leaves no pointer to a destroyed object behind.
    ~SearchWindowTest() override { SearchSources::shared() = {}; }

    // An ASSERT needs a void function and leaves only this helper: a failed open is recorded, but
    // the caller goes on. The file closes on return, so its text is on disk when the next step
    // looks for it.
    void writeNote(const QString& relative, const QByteArray& text) const {
        const QString path = notesRoot + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The form in which note paths appear in result ids, in the index and in selected(), so they
    // can be compared directly.
    QString notePath(const QString& relative) const {
        return vault::vaultNormalized(notesRoot + QLatin1Char('/') + relative);
    }
    // Ctrl+F, then the text typed key by key without waiting between keys.
    void find(const QString& text) {
        press(Qt::Key_F, Qt::ControlModifier);
        settle();
        ASSERT_TRUE(SearchState::shared().open());
        // The key code is the same for every letter, because the field takes the text that comes
        // with the event and not the code.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_A, QString(c), Qt::NoModifier);
        EXPECT_EQ(SearchState::shared().query(), text);
    }
    // The journal's lines about searches, so their number tells how many searches were made.
    static QStringList searchLines() { return journal().filter(QStringLiteral("поиск «")); }
    QString fieldText() const { return item(QStringLiteral("searchPopup.field"))->property("text").toString(); }

    QString notesRoot;
    Recording budget;
    QStringList pages;
};

TEST_F(SearchWindowTest, TypingSearchesOnceAndReturnOpensEachKindOfResult) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    SearchState& search = SearchState::shared();
    AppState& state = AppState::shared();
    find(QStringLiteral("бюджет"));
    EXPECT_TRUE(shown(QStringLiteral("searchPopup")));
    // The three are the recording, "Идеи.md" by its text and "Работа/Бюджет.md" by its file name,
    // since that note's text is only "план".
    EXPECT_TRUE(test::waitUntil([&] { return search.count() == 3; })) << search.count();
    settle();
    // Six letters were typed and one search was made; searching on each key would leave more
    // lines.
    ASSERT_EQ(searchLines().size(), 1) << searchLines().join('\n').toStdString();
    EXPECT_TRUE(searchLines()[0].contains(QStringLiteral("поиск «бюджет»: 3 находок за ")));
    // Notes in the tree's order: those at the top of the folder first, then each folder's.
    const QStringList expected{QStringLiteral("item-%1").arg(budget.id),
                               QStringLiteral("note-") + notePath(QStringLiteral("Идеи.md")),
                               QStringLiteral("note-") + notePath(QStringLiteral("Работа/Бюджет.md"))};
    QStringList ids;
    for (const Found& found : search.results())
        ids.append(found.id);
    // Ends the case if the list differs, as the lines below index results 0 to 2 directly.
    ASSERT_EQ(ids, expected);
    EXPECT_EQ(search.results()[0].context, QStringLiteral("Обсудили бюджет на квартал"));
    // Line breaks in the note become spaces, so the passage reads as one line. The next result
    // matched by its name and shows its folder instead.
    EXPECT_EQ(search.results()[1].context, QStringLiteral("…Первая строка про бюджет отдела и прочее…"));
    EXPECT_EQ(search.results()[2].context, QStringLiteral("Работа"));
    for (const QString& id : expected)
        EXPECT_TRUE(shown(QStringLiteral("foundRow.") + id)) << id.toStdString();
    EXPECT_EQ(item(QStringLiteral("searchPopup.count"))->property("text").toString(), QStringLiteral("3"));

    calls.clear();
    // Return without any arrow opens the first result, here the recording.
    press(Qt::Key_Return);
    settle();
    EXPECT_FALSE(search.open());
    EXPECT_EQ(state.currentID(), budget.id);
    EXPECT_EQ(state.route(), Route::library);
    EXPECT_EQ(state.filter(), Filter::all);
    EXPECT_TRUE(takeSounds().contains(QStringLiteral("tap:") + Sound::select.rawValue()));

    find(QStringLiteral("бюджет"));
    EXPECT_TRUE(test::waitUntil([&] { return search.count() == 3; }));
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    // Two presses of Down reach index 2, the last of the three results, which is the note in the
    // "Работа" folder.
    EXPECT_EQ(search.selection(), 2);
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(state.filter(), Filter::notes);
    EXPECT_EQ(NotesState::shared().selected(), notePath(QStringLiteral("Работа/Бюджет.md")));

    find(QStringLiteral("звуки"));
    EXPECT_TRUE(test::waitUntil([&] { return search.count() == 1; }));
    settle();
    // The row is named by the page's title, while the handler receives the page's key,
    // "appearance".
    click(QStringLiteral("foundRow.set-Приложение"));
    EXPECT_EQ(pages, QStringList{QStringLiteral("appearance")});
    EXPECT_EQ(state.route(), Route::settings);
    EXPECT_FALSE(search.open());

    press(Qt::Key_F, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(search.open());
    EXPECT_EQ(fieldText(), QString()) << "the popup comes back empty";
    EXPECT_TRUE(search.results().isEmpty());
    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(search.open());
}

TEST_F(SearchWindowTest, TheEmptyStateAndANoteWrittenWhileRunning) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    SearchState& search = SearchState::shared();
    // The leading space is part of the query and must come back unchanged in the message, as « м».
    find(QStringLiteral(" м"));
    settle();
    EXPECT_TRUE(shown(QStringLiteral("searchPopup.empty")));
    EXPECT_EQ(item(QStringLiteral("searchPopup.emptyText"))->property("text").toString(),
              QStringLiteral("По запросу « м» - ни в записях, ни в расшифровках"));
    press(Qt::Key_Escape);
    settle();

    writeNote(QStringLiteral("Новая.md"), "здесь слово маркер");
    // load() is not called here: the new note has to enter the index by itself. Searching before
    // it is there would ask an index that does not know the note yet.
    ASSERT_TRUE(test::waitUntil(
        [&] { return NotesState::shared().index().contains(notePath(QStringLiteral("Новая.md"))); }));
    find(QStringLiteral("маркер"));
    EXPECT_TRUE(test::waitUntil([&] { return search.count() == 1; }));
    // value(0) gives an empty result when the list is empty, so a search that found nothing ends
    // in a failed comparison, not in an access out of range.
    EXPECT_EQ(search.results().value(0).id, QStringLiteral("note-") + notePath(QStringLiteral("Новая.md")));
    // A click on the backdrop closes and clears.
    settle();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(10, window->height() - 10));
    settle();
    EXPECT_FALSE(search.open());
    EXPECT_TRUE(search.query().isEmpty());
}

#ifdef SORVEL_TEST_SERVER
// What a whole-app test sends, answered by the window's own driver: values converted to what the
// property or method takes, and a clear refusal where a request cannot be carried out.
TEST_F(WindowTest, TheDriverAnswersWhatItCanAndRefusesTheRestInItsOwnWords) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    TestDriver driver(engine);
    const auto ask = [&](QJsonObject request) { return driver.handle(request); };
    // For requests that must succeed: it reports the driver's own error text if one does not, then
    // hands back the value. Commands without a useful value go through it too, for the sake of
    // that check; `ask` returns the whole answer for the refusals.
    const auto value = [&](QJsonObject request) {
        const QJsonObject answer = driver.handle(request);
        EXPECT_TRUE(answer.value("ok").toBool()) << answer.value("error").toString().toStdString();
        return answer.value("value");
    };

    // Enums travel as their names: the route comes back as "add", and below "all" and "library"
    // are turned into the filter and route the methods take.
    EXPECT_EQ(value({{"command", "property"}, {"objectName", "AppState"}, {"name", "route"}}), "add");
    EXPECT_EQ(value({{"command", "invoke"},
                     {"objectName", "AppState"},
                     {"method", "filterCount"},
                     {"args", QJsonArray{"all"}}}),
              2);
    value({{"command", "invoke"},
           {"objectName", "AppState"},
           {"method", "show"},
           {"args", QJsonArray{"library"}}});
    EXPECT_EQ(AppState::shared().route(), Route::library);
    value({{"command", "set"}, {"objectName", "AppState"}, {"name", "selected"}, {"value", gone.id}});
    EXPECT_EQ(AppState::shared().selected(), gone.id);
    // 1224 is the library's minimum, in force since show("library") above.
    EXPECT_EQ(value({{"command", "property"}, {"objectName", "mainWindow"}, {"name", "minimumWidth"}}), 1224);
    const QJsonObject found = ask({{"command", "find"}, {"objectName", "nav.recordings"}});
    EXPECT_TRUE(found.value("found").toBool());
    EXPECT_TRUE(found.value("visible").toBool());
    EXPECT_FALSE(ask({{"command", "find"}, {"objectName", "nowhere"}}).value("found").toBool());

    // Requests with the exact refusal expected. filterCount was called with one argument above and
    // is refused here with none, so a method is found by name and number of arguments. The delete
    // button is refused because no confirmation is open, and "second" because it cannot become a
    // value of `selected`.
    const struct {
        QJsonObject request;
        const char* error;
    } refused[] = {
        {{{"command", "fly"}}, "unknown command fly"},
        {{{"command", "property"}, {"objectName", "nowhere"}, {"name", "x"}}, "no object named nowhere"},
        {{{"command", "property"}, {"objectName", "AppState"}, {"name", "colour"}}, "no property colour"},
        {{{"command", "set"}, {"objectName", "AppState"}, {"name", "selected"}, {"value", "second"}},
         "cannot set selected"},
        {{{"command", "invoke"}, {"objectName", "AppState"}, {"method", "filterCount"}},
         "no method filterCount taking 0 arguments"},
        {{{"command", "click"}, {"objectName", "deleteConfirm.delete"}},
         "no item named deleteConfirm.delete"},
        {{{"command", "key"}, {"key", ""}}, "no such key"},
    };
    for (const auto& c : refused) {
        const QJsonObject answer = ask(c.request);
        EXPECT_FALSE(answer.value("ok").toBool()) << c.error;
        EXPECT_EQ(answer.value("error").toString(), QString::fromUtf8(c.error));
    }
    EXPECT_EQ(AppState::shared().selected(), gone.id) << "a refused value changes nothing";
}

// The driver's click comes down as a person's does: on a control once it stands still, and once
// nothing that takes the press lies over it (a layer fading away, a page's dim); a label passes the
// press on to its button, and a tip's watching handlers let it through. Over a layer that stays,
// it presses anyway after its ceiling, as a person presses what is there, and says what was on top.
TEST(DriverPointerTest, TheClickWaitsForWhatMovesOrCoversAndThenPressesWhatIsThere) {
    // The style has to be chosen before any QML that uses Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlApplicationEngine engine;
    // Later siblings lie on top. The fading cover (x 180 to 340, y 0 to 80) wholly hides its
    // button (x 200 to 320, y 20 to 50), and the item with the two handlers lies exactly over
    // "tipped". The sheet begins at x 300, clear of "beneath", which ends at x 140, so only the
    // sheet's dim covers that button. NoAutoClose keeps the sheet open when the press lands
    // outside it.
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls.Basic
        Window {
            objectName: "scene"
            width: 600; height: 400; visible: true
            property real slidingClickedAt: -1
            property int coverPresses: 0
            Button {
                id: sliding; objectName: "sliding"; x: 20; y: 300; width: 120; height: 30
                onClicked: Window.window.slidingClickedAt = y
                NumberAnimation on y { id: slide; objectName: "slide"; running: false; to: 20; duration: 400 }
            }
            Button {
                id: fading; objectName: "fading"; x: 200; y: 20; width: 120; height: 30
                property int clicks: 0
                onClicked: ++clicks
            }
            Rectangle {
                objectName: "fadingCover"; x: 180; y: 0; width: 160; height: 80
                visible: opacity > 0
                MouseArea { anchors.fill: parent; onPressed: ++Window.window.coverPresses }
                NumberAnimation on opacity { objectName: "fade"; running: false; to: 0; duration: 400 }
            }
            Button {
                objectName: "tipped"; x: 380; y: 20; width: 120; height: 30
                property int clicks: 0
                onClicked: ++clicks
                contentItem: Text { objectName: "tipped.label"; text: "Метка"; horizontalAlignment: Text.AlignHCenter }
            }
            Item {
                x: 380; y: 20; width: 120; height: 30
                HoverHandler {}
                PointHandler {}
            }
            Button {
                objectName: "beneath"; x: 20; y: 200; width: 120; height: 30
                property int clicks: 0
                onClicked: ++clicks
            }
            Popup {
                objectName: "sheet"; modal: true; x: 300; y: 200; width: 200; height: 100
                closePolicy: Popup.NoAutoClose
            }
        }
    )");
    // QML that fails to load leaves no root object, and first() below needs one.
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto* scene = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene));
    TestDriver driver(engine);
    // Searches for plain QObjects, because the animations and the popup are not items.
    const auto child = [&](const char* name) { return scene->findChild<QObject*>(QLatin1String(name)); };
    const auto click = [&](const char* name) {
        return driver.handle({{"command", "click"}, {"objectName", QLatin1String(name)}});
    };

    // On the button that slides up, where it comes to rest.
    QMetaObject::invokeMethod(child("slide"), "start");
    QJsonObject answer = click("sliding");
    EXPECT_TRUE(answer.value("ok").toBool()) << answer.value("error").toString().toStdString();
    // The button records its own y when clicked: 20 is where the slide ends. A press made on the
    // way would leave something between 300 and 20, and no click at all would leave -1.
    EXPECT_EQ(scene->property("slidingClickedAt").toDouble(), 20);

    // On the button under a layer that fades away, once it has gone.
    QMetaObject::invokeMethod(child("fade"), "start");
    answer = click("fading");
    // No "unsettled" means the driver pressed because the way was clear and not because its
    // patience ran out. The cover leaves the scene's input when its opacity reaches 0, and its own
    // count of 0 shows that no press struck it earlier.
    EXPECT_FALSE(answer.contains("unsettled")) << answer.value("unsettled").toString().toStdString();
    EXPECT_EQ(child("fading")->property("clicks").toInt(), 1);
    EXPECT_EQ(scene->property("coverPresses").toInt(), 0);

    // Through a tip's handlers, and by a button's label, at once.
    for (const char* name : {"tipped", "tipped.label"}) {
        answer = click(name);
        EXPECT_FALSE(answer.contains("unsettled")) << name;
    }
    // One click by the button's name and one by its label's both count on the same button: 1 + 1 =
    // 2.
    EXPECT_EQ(child("tipped")->property("clicks").toInt(), 2);

    // Under a modal sheet that stays: pressed anyway, and the sheet keeps it.
    QMetaObject::invokeMethod(child("sheet"), "open");
    // `opened` becomes true only once the popup is fully open, so the dim is in place before the
    // click.
    ASSERT_TRUE(test::waitUntil([&] { return child("sheet")->property("opened").toBool(); }));
    answer = click("beneath");
    EXPECT_TRUE(answer.value("ok").toBool());
    // What lies on top there is the sheet's dim.
    EXPECT_TRUE(answer.value("unsettled").toString().startsWith("under "))
        << answer.value("unsettled").toString().toStdString();
    // The request still answers ok, since the press was made, but the modal sheet kept it from the
    // button.
    EXPECT_EQ(child("beneath")->property("clicks").toInt(), 0);
}
#endif

} // namespace
