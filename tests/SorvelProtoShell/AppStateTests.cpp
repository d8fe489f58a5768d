// The root state over a real library in the test's own home: navigation and its journal, the
// lane's states and the window's width classes, favourites and the collapsed column in the
// defaults file, the transient notice on a manual clock, deletion into the Trash and the undo
// stack.

#include "Library/Library.h"
#include "Library/ProtoData.h"
#include "Notes/NotesState.h"
#include "Recording/RecordingState.h"
#include "Services/RecordingsFolder.h"
#include "RootState/AppState.h"
#include "ShellFixture.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// Drives an AppState through its public calls and checks the outcome in its getters, the journal,
// the recorded sounds and the files on disk. The library, notes and recording states belong to the
// fixture, so a test can change them after the state is built, or build a second state over the
// same data. Time comes from a manual clock: a test advances it, then calls settle() so that the
// event loop delivers what fell due. Sounds gather until takeSounds() empties them, so tests call
// it once to drop the noise of the set-up and again to read what a step played.
class AppStateTest : public test::ShellTest {
protected:
    // Hidden here so that counts and lists hold just the records a test adds; the tests about the
    // introduction show it again first.
    AppStateTest() { library.hideIntroduction(); }

    // Settles the library's deferred start-up passes and the zero-time timers.
    static void settle() { test::spin(std::chrono::milliseconds(20)); }

    // The trash's entries, folders and info files by name.
    [[nodiscard]] QStringList trashed(const QString& part) const {
        // Hidden entries are listed too, so a leftover cannot escape an emptiness check. A folder
        // that does not exist gives an empty list, which also passes where no Trash was ever made.
        return QDir(home.dataHome() + QStringLiteral("/Trash/") + part)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    // Runs on the same manual clock as the states under test. As a fixture member it outlives the
    // AppState each test keeps as a local, which works on it by reference.
    Library library{manual.clock()};
    NotesState notes{nullptr};
    RecordingState recording{false};
};

TEST_F(AppStateTest, NavigationJournalsRoutesAndOpeningARecordResetsTheSearch) {
    const auto first = addRecording(library, QStringLiteral("Планёрка"), QStringLiteral("S1"));
    const auto second = addRecording(library, QStringLiteral("Интервью"), QStringLiteral("S2"));
    AppState state(library, notes, recording, manual.clock());
    EXPECT_EQ(state.route(), Route::add);
    // The selection starts at 1, the introduction's id, although the introduction is hidden here:
    // a selected id need not name a visible record.
    EXPECT_EQ(state.selected(), 1);
    // The query, the search focus and the peek are set first so that openItem has something to
    // reset. This query matches the second record's title, not the first's.
    state.setQuery(QStringLiteral("интер"));
    state.setSearchFocused(true);
    state.setLanePeek(true);
    // Emptied so that the call at index 0 below is the first one openItem makes.
    calls.clear();
    state.openItem(first.id, Filter::recordings);
    EXPECT_EQ(state.route(), Route::library);
    EXPECT_EQ(state.filter(), Filter::recordings);
    EXPECT_EQ(state.query(), QString());
    EXPECT_FALSE(state.searchFocused());
    EXPECT_FALSE(state.lanePeek()) << "the library never peeks";
    EXPECT_EQ(state.current()->id, first.id);
    EXPECT_EQ(calls.value(0), QStringLiteral("open:%1").arg(first.id));

    state.show(Route::tasks);
    EXPECT_EQ(state.playbackTarget(), std::nullopt) << "only the library plays";
    // The add screen takes its mode from the recording state at the moment it is shown: recording
    // while one runs, idle once it has stopped.
    recording.setRecording(true);
    state.show(Route::add);
    EXPECT_EQ(state.addMode(), AddMode::recording);
    recording.setRecording(false);
    state.show(Route::add);
    EXPECT_EQ(state.addMode(), AddMode::idle);
    // The second add follows add directly and is still journalled: showing the current route again
    // is not filtered out. The route the state starts on has no line.
    EXPECT_EQ(journal().filter(QStringLiteral("переход → ")),
              (QStringList{"экран · переход → library", "экран · переход → tasks", "экран · переход → add",
                           "экран · переход → add"}));
    EXPECT_EQ(state.count(Filter::all), 2);
    EXPECT_EQ(state.count(Filter::notes), 0);

    // A transcript line finds its record, and shows as the row's hit.
    state.openItem(second.id, Filter::all);
    // The blanks around the word and its small first letter do not matter: the query still finds
    // «Начинаем», and the hit comes back in the transcript's own spelling. Both records carry the
    // line, hence two items.
    state.setQuery(QStringLiteral("  начинаем\t"));
    EXPECT_EQ(state.items().size(), 2);
    EXPECT_EQ(state.hit(*state.current()), QStringLiteral("Начинаем"));
    // Matches the title «Планёрка» alone, so the selected second record drops out of the list.
    state.setQuery(QStringLiteral("план"));
    EXPECT_EQ(state.items().size(), 1);
    EXPECT_EQ(state.current()->id, first.id) << "a hidden selection shows the first visible record";
    EXPECT_EQ(state.selected(), second.id) << "without changing the selection";
}

// The record shown and the column's counts read the lane in place: the stored records, then the
// introduction unless it is hidden, as the filter and the favourite marks keep them.
TEST_F(AppStateTest, TheRecordShownAndTheCountsFollowTheFilterTheMarksAndTheIntroduction) {
    // Undoes the fixture's hiding, since the cases below need the introduction as a third record.
    library.showIntroduction();
    const auto older = addRecording(library, QStringLiteral("Планёрка"), QStringLiteral("S1"));
    const auto newer = addRecording(library, QStringLiteral("Интервью"), QStringLiteral("S2"));
    AppState state(library, notes, recording, manual.clock());
    // The one mark in this test: under the favourites filter the list is just the older record.
    state.toggleFavourite(older.id);
    const int introduction = ProtoData::introductionID;
    // Which of the two the library puts first is read from it rather than assumed; the assertion
    // below makes sure that it is one of them and not the introduction.
    const int top = library.recorded().first().id;
    ASSERT_TRUE(top == older.id || top == newer.id);

    // One row is a selection under a filter: the id asked for, the id that must be shown (0 for no
    // record) and the count of that filter.
    struct Case {
        const char* what;
        Filter filter;
        bool introductionShown;
        int selected;
        int shown;
        int counted;
    };
    // With the introduction shown, all and recordings both count 3, two stored records and the
    // introduction, so it passes as a recording. Hidden, all drops to 2. Selecting the newer
    // record under favourites shows the older one, as the newer is not marked.
    const Case cases[] = {
        {"the introduction, after the stored records", Filter::all, true, introduction, introduction, 3},
        {"a stored record", Filter::recordings, true, newer.id, newer.id, 3},
        {"the first favourite for a selection the filter drops", Filter::favourites, true, newer.id, older.id, 1},
        {"the first record for a hidden introduction", Filter::all, false, introduction, top, 2},
        {"nothing where the filter keeps nothing", Filter::notes, true, older.id, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The library changes under a state that already exists, so the shown record and the
        // counts must follow it without the state being rebuilt.
        if (c.introductionShown)
            library.showIntroduction();
        else
            library.hideIntroduction();
        // Opening with an id the filter drops is allowed: the selection keeps the id and current()
        // falls back to the first record the filter keeps, or to none.
        state.openItem(c.selected, c.filter);
        // An empty current() becomes 0, so the row without a record compares like the rest.
        EXPECT_EQ(state.current() ? state.current()->id : 0, c.shown);
        EXPECT_EQ(state.count(c.filter), c.counted);
        EXPECT_EQ(state.currentID(), c.shown) << "the derived value agrees";
    }
}

TEST_F(AppStateTest, StepsMoveTheSelectionWithTheirSound) {
    const auto a = addRecording(library, QStringLiteral("А"), QStringLiteral("SA"));
    const auto b = addRecording(library, QStringLiteral("Б"), QStringLiteral("SB"));
    AppState state(library, notes, recording, manual.clock());
    state.openItem(a.id, Filter::all);
    // The order is taken from the state, because the test does not rely on which of the two
    // records comes first.
    const QList<Item> order = state.items();
    ASSERT_EQ(order.size(), 2);
    state.setSelected(order.first().id);
    takeSounds();
    // At the first record a step back neither wraps round to the last nor makes a sound.
    state.step(-1);
    EXPECT_EQ(state.selected(), order.first().id);
    EXPECT_EQ(takeSounds(), QStringList{});
    state.step(+1);
    EXPECT_EQ(state.selected(), order.last().id);
    EXPECT_EQ(takeSounds(), QStringList{"tap:swipe_right"});
    // The same at the other end: the list has two records, so the step before this one already
    // reached the last.
    state.step(+1);
    EXPECT_EQ(takeSounds(), QStringList{});
    (void)b;
}

TEST_F(AppStateTest, FavouritesAndTheCollapsedColumnAreWrittenToTheStandardDefaults) {
    const auto a = addRecording(library, QStringLiteral("А"), QStringLiteral("SA"));
    {
        // The inner block destroys this state before the defaults are read and a second state is
        // built, so what the second one knows comes from storage and not from the first.
        AppState state(library, notes, recording, manual.clock());
        takeSounds();
        state.toggleFavourite(a.id);
        EXPECT_TRUE(state.isFavourite(a.id));
        EXPECT_EQ(takeSounds(), QStringList{"tap:tap_chirp"});
        state.setNavigationCollapsed(true);
        EXPECT_EQ(state.items(Filter::favourites).size(), 1);
    }
    const auto defaults = UserDefaults::standard();
    // The marks are stored as a plain list of record ids, here with one element.
    EXPECT_EQ(defaults->value(QStringLiteral("sorvel.proto.favourites")), QVariant(QVariantList{a.id}));
    EXPECT_EQ(defaults->value(QStringLiteral("sorvel.proto.navigationCollapsed")), QVariant(true));
    AppState again(library, notes, recording, manual.clock());
    EXPECT_TRUE(again.navigationCollapsed());
    EXPECT_TRUE(again.isFavourite(a.id));

    // One stray element spoils the whole stored set.
    defaults->setValue(QStringLiteral("sorvel.proto.favourites"), QVariantList{a.id, QStringLiteral("x")});
    // Synced before the next state is built, because a state takes its marks from the defaults as
    // it starts. The valid id beside the stray text is dropped with it, so the set comes back
    // empty.
    UserDefaults::sync(*defaults);
    AppState spoiled(library, notes, recording, manual.clock());
    EXPECT_TRUE(spoiled.favouriteIDs().isEmpty());
}

TEST_F(AppStateTest, TheLaneHidesAndReturnsWithTheWindowsWidthClass) {
    AppState state(library, notes, recording, manual.clock());
    state.show(Route::tasks);
    // The rows run in order on one state, and each starts from the lane the row before left. The
    // same width can fall in either class: 1200 is narrow with the column open and wide with it
    // collapsed, where the limit is 1144 and 1144 itself counts as wide.
    const struct {
        const char* what;
        double width;
        bool collapsed;
        bool hidden;
        bool byWidth;
    } steps[] = {
        {"narrowing hides the lane", 1200, false, true, true},
        {"still narrow", 1100, false, true, true},
        {"wide again brings it back", 1230, false, false, false},
        {"collapsed, 1200 is wide", 1200, true, false, false},
        {"below the collapsed threshold", 1143, true, true, true},
        {"at the threshold", 1144, true, false, false},
    };
    for (const auto& s : steps) {
        // The column is set before the width is reported, so the width is judged against the limit
        // for that column.
        state.setNavigationCollapsed(s.collapsed);
        state.windowWidthChanged(s.width);
        EXPECT_EQ(state.laneHidden(), s.hidden) << s.what;
        EXPECT_EQ(state.laneHiddenByWidth(), s.byWidth) << s.what;
    }
    // Six rows leave four lines: 1100 finds the lane already hidden and 1200 with the collapsed
    // column finds it already back, and a width that changes nothing is not journalled.
    EXPECT_EQ(journal().filter(QStringLiteral("окно")),
              (QStringList{"состояние · окно узкое (1200) - лента свёрнута",
                           "состояние · окно снова широкое (1230) - лента вернулась",
                           "состояние · окно узкое (1143) - лента свёрнута",
                           "состояние · окно снова широкое (1144) - лента вернулась"}));

    // Hidden by hand, the lane stays hidden through a narrow and wide window.
    state.toggleLane();
    EXPECT_TRUE(state.laneHidden());
    // 1000 is narrow and 1400 wide for either column. The return to wide brings back a lane that
    // the width hid, not one hidden by hand.
    state.windowWidthChanged(1000);
    state.windowWidthChanged(1400);
    EXPECT_TRUE(state.laneHidden());
    EXPECT_FALSE(state.laneShown());
    // A peek shows the lane for the moment; going to the library ends the peek, and the lane shows
    // there without it.
    state.setLanePeek(true);
    EXPECT_TRUE(state.laneShown());
    state.show(Route::library);
    EXPECT_TRUE(state.laneShown()) << "the library always shows its lane";
    EXPECT_FALSE(state.lanePeek());
}

TEST_F(AppStateTest, LaneTogglesPlayTheirSoundsAndNothingHappensInTheLibrary) {
    AppState state(library, notes, recording, manual.clock());
    state.show(Route::library);
    takeSounds();
    // In the library the toggle is refused silently: the lane stays and no sound plays.
    state.toggleLane();
    EXPECT_FALSE(state.laneHidden());
    EXPECT_EQ(takeSounds(), QStringList{});
    state.show(Route::chats);
    state.toggleLane();
    EXPECT_TRUE(state.laneHidden());
    state.toggleLane();
    EXPECT_FALSE(state.laneHidden());
    state.toggleLane();
    // Does what a second toggle would, with the same sound, so the four sounds are hide, show,
    // hide, restore.
    state.restoreLane();
    EXPECT_FALSE(state.laneHidden());
    EXPECT_EQ(takeSounds(), (QStringList{"tap:tap_click", "tap:timeline_scroll_down", "tap:tap_click",
                                         "tap:timeline_scroll_down"}));
    // Hidden first, so that focusing the search has to do three things: go to the library, bring
    // the lane back and take the focus.
    state.toggleLane();
    state.focusSearch();
    EXPECT_EQ(state.route(), Route::library);
    EXPECT_FALSE(state.laneHidden());
    EXPECT_TRUE(state.searchFocused());
}

TEST_F(AppStateTest, ALaneRefreshSettlesOnTheClock) {
    AppState state(library, notes, recording, manual.clock());
    // True asks for the first load, whose wait is 1.6 s: at 1.0 s the lane is still refreshing, at
    // 1.0 + 0.7 = 1.7 s it is ready.
    state.reloadLane(true);
    EXPECT_EQ(state.laneState(), AppState::LaneState::refreshing);
    manual.advance(std::chrono::milliseconds(1000));
    // Advancing the clock does not run the waiting code by itself; the event loop has to turn
    // before the state is read.
    settle();
    EXPECT_EQ(state.laneState(), AppState::LaneState::refreshing) << "a first load waits 1.6 s";
    manual.advance(std::chrono::milliseconds(700));
    settle();
    EXPECT_EQ(state.laneState(), AppState::LaneState::ready);
}

TEST_F(AppStateTest, OnlyTheNewestNoticeClearsItselfAfterItsTime) {
    AppState state(library, notes, recording, manual.clock());
    state.showNotice(QStringLiteral("Первая"));
    manual.advance(std::chrono::seconds(1));
    settle();
    state.showNotice(QStringLiteral("Вторая"));
    EXPECT_EQ(state.undoNotice(), QStringLiteral("Вторая"));
    // The first notice was due at 2.6 s and the clock now stands at 2.7 s. The second, shown at
    // 1.0 s, is due at 3.6 s, which the next 0.9 s reaches exactly.
    manual.advance(std::chrono::milliseconds(1700));
    settle();
    EXPECT_EQ(state.undoNotice(), QStringLiteral("Вторая")) << "the first notice's time is not the second's";
    manual.advance(std::chrono::milliseconds(900));
    settle();
    EXPECT_EQ(state.undoNotice(), std::nullopt) << "2.6 s after the second";

    // The same text twice: only the second call's wait clears it.
    state.showNotice(QStringLiteral("Снова"));
    // The repeat comes at 2.0 s, and 0.7 s later the first call's time has passed. A clear that
    // compared texts alone would remove the notice here; it has to belong to the newest call.
    manual.advance(std::chrono::seconds(2));
    settle();
    state.showNotice(QStringLiteral("Снова"));
    manual.advance(std::chrono::milliseconds(700));
    settle();
    EXPECT_EQ(state.undoNotice(), QStringLiteral("Снова"));
    manual.advance(std::chrono::seconds(2));
    settle();
    EXPECT_EQ(state.undoNotice(), std::nullopt);

    // A text another writer put there stays.
    state.showNotice(QStringLiteral("Своя"));
    // Written past showNotice, so the text gets no timer and no journal line. After 3 s the clear
    // of «Своя» falls due, finds another text and leaves it.
    state.setUndoNotice(QStringLiteral("Чужая"));
    manual.advance(std::chrono::seconds(3));
    settle();
    EXPECT_EQ(state.undoNotice(), QStringLiteral("Чужая"));
    EXPECT_EQ(journal().filter(QStringLiteral("плашка · ")),
              (QStringList{"плашка · Первая", "плашка · Вторая", "плашка · Снова", "плашка · Снова",
                           "плашка · Своя"}));

    // Dismissed early, a notice's clear is cancelled and finds nothing to do.
    state.showNotice(QStringLiteral("Убрать"));
    state.dismissNotice();
    EXPECT_EQ(state.undoNotice(), std::nullopt);
    settle();
    // The dismissed text is put back on purpose: a clear that was still waiting would recognise it
    // and wipe it once 2.6 s are over.
    state.setUndoNotice(QStringLiteral("Убрать"));
    manual.advance(std::chrono::seconds(3));
    settle();
    EXPECT_EQ(state.undoNotice(), QStringLiteral("Убрать"));
}

TEST_F(AppStateTest, TheUndoStackKeepsTheNewestTen) {
    AppState state(library, notes, recording, manual.clock());
    QStringList reverted;
    // One step more than the stack holds, so registering the eleventh pushes out the first. The
    // index is captured by value, as each closure runs after the loop has moved on.
    for (int i = 1; i <= 11; ++i)
        state.registerUndo(QStringLiteral("шаг %1").arg(i),
                           [&reverted, i] { reverted.append(QString::number(i)); });
    EXPECT_EQ(state.undoCount(), 10);
    // Ten calls revert steps 11 down to 2, newest first; the eleventh finds the stack empty.
    for (int i = 0; i < 11; ++i)
        state.undo();
    EXPECT_EQ(reverted, (QStringList{"11", "10", "9", "8", "7", "6", "5", "4", "3", "2"}));
    const QStringList lines = journal();
    // The colon marks a real undo, ten of them; without it the filter also catches the line that
    // says there was nothing to undo, which makes eleven.
    EXPECT_EQ(lines.filter(QStringLiteral("Ctrl+Z: ")).size(), 10);
    EXPECT_EQ(lines.last(), QStringLiteral("действие · Ctrl+Z - отменять нечего"));
    EXPECT_EQ(lines.filter(QStringLiteral("Ctrl+Z")).size(), 11);
    // The empty undo shows no notice of its own, so the text of the last real one stays.
    EXPECT_EQ(state.undoNotice(), QStringLiteral("Отменено: шаг 2"));
}

TEST_F(AppStateTest, DeletingARecordMovesItsSessionFolderToTheTrashAndUndoBringsAllBack) {
    const auto kept = addRecording(library, QStringLiteral("Остаётся"), QStringLiteral("S-keep"));
    const auto gone = addRecording(library, QStringLiteral("Уходит"), QStringLiteral("S-gone"));
    AppState state(library, notes, recording, manual.clock());
    // The record to be deleted is the selected one, so that the selection has to move on deletion
    // and come back on undo.
    state.openItem(gone.id, Filter::all);
    takeSounds();

    // Asking just marks the record and gives the text for the question; the library and the disk
    // change with confirmDelete.
    state.requestDelete(gone.id);
    ASSERT_EQ(state.deletingID(), gone.id);
    EXPECT_EQ(state.deletingConsequence(),
              "Аудио уедет в Корзину, расшифровка и саммари удалятся. Вернуть можно сразу после удаления.");
    state.confirmDelete();
    EXPECT_EQ(state.deletingItem(), std::nullopt);
    EXPECT_FALSE(library.item(gone.id));
    EXPECT_FALSE(QFileInfo::exists(gone.folder));
    // The Trash keeps two halves under one name: the folder in files and its description in info.
    // Undo has to remove both.
    EXPECT_EQ(trashed(QStringLiteral("files")), QStringList{"S-gone"});
    EXPECT_EQ(trashed(QStringLiteral("info")), QStringList{"S-gone.trashinfo"});
    EXPECT_EQ(state.selected(), kept.id) << "the first record of the list is selected";
    EXPECT_EQ(takeSounds(), QStringList{"play:event_delete"});
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · удаление: «Уходит»")));

    // One undo reverses the whole deletion: the record, the folder with its audio, both Trash
    // entries and the selection.
    state.undo();
    EXPECT_TRUE(library.item(gone.id));
    EXPECT_TRUE(QFileInfo::exists(gone.audio));
    EXPECT_TRUE(trashed(QStringLiteral("files")).isEmpty());
    EXPECT_TRUE(trashed(QStringLiteral("info")).isEmpty()) << "no ghost entry stays in the Trash";
    EXPECT_EQ(state.selected(), gone.id);
    EXPECT_EQ(state.undoNotice(), QStringLiteral("Отменено: удаление записи"));
    EXPECT_EQ(library.audio(gone.id), gone.audio);
}

TEST_F(AppStateTest, OnlyADirectChildOfTheRecordingsFolderIsEverTrashed) {
    // Two near misses. The path with -old begins with the recordings folder's path as text but
    // lies beside it. The loose file lies right in the folder, so its parent is the recordings
    // folder itself, and moving that would take the other recordings along.
    const QString recordings = RecordingsFolder::path();
    const auto sibling =
        addRecordingAt(library, QStringLiteral("Рядом"), recordings + QStringLiteral("-old/S3/mixed.m4a"),
                       QStringLiteral("S3"));
    const auto loose = addRecordingAt(library, QStringLiteral("Россыпью"),
                                      recordings + QStringLiteral("/loose.m4a"), QStringLiteral("loose"));
    const auto other = addRecording(library, QStringLiteral("Другая"), QStringLiteral("S4"));
    AppState state(library, notes, recording, manual.clock());
    // Both are deleted as records, and the question says beforehand that the file will be left
    // alone.
    for (const int id : {sibling, loose}) {
        state.requestDelete(id);
        EXPECT_EQ(state.deletingConsequence(),
                  "Расшифровка и саммари удалятся. Сам файл там, где ты его открыл, - не трогаем.");
        state.confirmDelete();
        EXPECT_FALSE(library.item(id));
    }
    EXPECT_TRUE(QFileInfo::exists(recordings + QStringLiteral("-old/S3/mixed.m4a")));
    EXPECT_TRUE(QFileInfo::exists(recordings + QStringLiteral("/loose.m4a")));
    // This folder would be gone had the loose file's parent been moved.
    EXPECT_TRUE(QFileInfo::exists(other.audio)) << "the other recordings stay where they are";
    EXPECT_TRUE(trashed(QStringLiteral("files")).isEmpty());
}

TEST_F(AppStateTest, AFolderThatCannotMoveStaysAndTheRecordStillGoesAndComesBack) {
    const auto record = addRecording(library, QStringLiteral("Упрямая"), QStringLiteral("S5"));
    // The home trash cannot be made: a file stands where its folder would be.
    QFile blocker(home.dataHome() + QStringLiteral("/Trash"));
    // Opening for writing creates the empty file, which is all the blocking needs.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppState state(library, notes, recording, manual.clock());
    state.requestDelete(record.id);
    state.confirmDelete();
    EXPECT_FALSE(library.item(record.id));
    EXPECT_TRUE(QFileInfo::exists(record.audio));
    // The failed move is told in the journal and does not hold up the removal of the record.
    EXPECT_FALSE(journal().filter(QStringLiteral("папка записи не уехала в Корзину")).isEmpty());
    // Undo has no folder to bring back here and must still restore the record.
    state.undo();
    EXPECT_TRUE(library.item(record.id));
    EXPECT_TRUE(QFileInfo::exists(record.audio));
}

TEST_F(AppStateTest, ARecordTheLibraryNoLongerHoldsKeepsItsNoteMarksAndFolder) {
    const auto record = addRecording(library, QStringLiteral("Призрак"), QStringLiteral("S6"));
    // The note and the marks live in these tables, which the hooks below reach by reference. They
    // are declared before the state, so they outlive it.
    QHash<int, QString> noteByItem{{record.id, QStringLiteral("важно")}};
    QHash<int, QList<int>> marksByItem{{record.id, {10, 20}}};
    ShellHooks& hooks = ShellHooks::shared();
    hooks.recordNote = [&](int id) { return noteByItem.value(id); };
    hooks.forgetRecordNote = [&](int id) { noteByItem.remove(id); };
    hooks.setRecordNote = [&](const QString& note, int id) { noteByItem.insert(id, note); };
    hooks.recordMarks = [&](int id) { return marksByItem.value(id); };
    hooks.forgetRecordMarks = [&](int id) { marksByItem.remove(id); };
    hooks.attachRecordMarks = [&](const QList<int>& marks, int id) { marksByItem.insert(id, marks); };
    AppState state(library, notes, recording, manual.clock());
    // The copy is taken while the record still exists and handed over with setDeletingItem, which
    // gives a pending deletion whose record has gone in the meantime.
    std::optional<Item> item = library.item(record.id);
    library.remove(record.id);
    state.setDeletingItem(item);
    takeSounds();
    state.confirmDelete();
    // Had the note been forgotten before the record was looked up, it would be lost here, as no
    // undo step is left to restore it.
    EXPECT_EQ(noteByItem.value(record.id), QStringLiteral("важно"));
    EXPECT_EQ(marksByItem.value(record.id), (QList<int>{10, 20}));
    EXPECT_TRUE(QFileInfo::exists(record.folder)) << "no record, no move";
    EXPECT_EQ(state.undoCount(), 0);
    EXPECT_EQ(takeSounds(), QStringList{});
}

TEST_F(AppStateTest, TheIntroductionIsHiddenRatherThanDeleted) {
    library.showIntroduction();
    AppState state(library, notes, recording, manual.clock());
    // No record was added, so the introduction is the whole list.
    ASSERT_EQ(state.current()->id, 1);
    state.requestDelete(1);
    state.confirmDelete();
    EXPECT_TRUE(library.introductionHidden());
    // 0 means no selection, since hiding the introduction leaves the list empty.
    EXPECT_EQ(state.selected(), 0) << "nothing else to select";
    state.undo();
    EXPECT_FALSE(library.introductionHidden());
    EXPECT_EQ(state.undoNotice(), QStringLiteral("Отменено: удаление записи"));
}

TEST_F(AppStateTest, SimulatedPlaybackForRecordsWithoutPlayableAudio) {
    const auto record = addRecording(library, QStringLiteral("Без звука"), QStringLiteral("S7"));
    AppState state(library, notes, recording, manual.clock());
    state.show(Route::tasks);
    state.togglePlay();
    EXPECT_FALSE(state.playing()) << "nothing plays off the library";
    state.openItem(record.id, Filter::all);
    takeSounds();
    state.togglePlay();
    EXPECT_TRUE(state.playing());
    EXPECT_EQ(takeSounds(), QStringList{"tap:tap_click"});
    // Seeking is relative and stops at the start: 10 - 30 gives 0, not -20. From there 125 s reads
    // as 2 minutes and 5 seconds.
    state.seek(10);
    state.seek(-30);
    EXPECT_EQ(state.position(), 0);
    EXPECT_EQ(state.positionText(), "00:00");
    state.seek(125);
    EXPECT_EQ(state.positionText(), "02:05");

    // A player that has the file takes the commands instead.
    QStringList player;
    // From here the hook reports a player, so toggles and seeks go to it and no longer to the
    // simulation. The seek passes its offset on as it is, -5 included.
    ShellHooks::shared().playbackState = [] { return PlaybackLifecycleState::ready(7); };
    ShellHooks::shared().togglePlayback = [&] { player.append(QStringLiteral("toggle")); };
    ShellHooks::shared().seekPlayback = [&](double seconds) { player.append(QString::number(seconds)); };
    state.togglePlay();
    state.seek(-5);
    EXPECT_EQ(player, (QStringList{"toggle", "-5"}));
    EXPECT_TRUE(state.playing());
}

} // namespace
