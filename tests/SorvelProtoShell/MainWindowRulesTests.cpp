// The main window's view rules as tables: the sidebar's lit entries, hints and panels, the icon
// button's glyph and corner, the lane's content, days, rows and record button, the skeleton, and
// the theme bar's marks and picks with the theme kept by name and restored at start.

#include "Library/Library.h"
#include "MainWindow/LaneViewRules.h"
#include "MainWindow/NavModel.h"
#include "MainWindow/NavRules.h"
#include "MainWindow/ThemeBarModel.h"
#include "Notes/NotesState.h"
#include "Notices/NoticeCenter.h"
#include "Recording/RecordingState.h"
#include "Search/SearchState.h"
#include "Services/Preferences.h"
#include "RootState/AppState.h"
#include "Shell/WindowMinimumSize.h"
#include "ShellFixture.h"
#include "SorvelProto/Design/Palette.h"
#include "SorvelProto/Design/ThemeSet.h"
#include "SorvelStorage/UserDefaults.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

using NavRules::Entry;

// The inner loop has no break, so it visits the whole entry table for each case and a second lit
// entry is caught instead of being hidden behind the first.
TEST(NavRulesTest, OneEntryIsLitForWhereTheWindowIs) {
    struct Case {
        Route route;
        Filter filter;
        std::optional<Entry> lit;
    };
    // The filter counts only on the library route: tasks with the notes filter lights tasks, not
    // notes. On the library route both `all` and `recordings` light the recordings entry, and
    // settings and admin light nothing.
    const Case cases[] = {
        {Route::add, Filter::all, Entry::home},
        {Route::library, Filter::all, Entry::recordings},
        {Route::library, Filter::recordings, Entry::recordings},
        {Route::library, Filter::notes, Entry::notes},
        {Route::library, Filter::favourites, Entry::favourites},
        {Route::tasks, Filter::notes, Entry::tasks},
        {Route::chats, Filter::favourites, Entry::chat},
        {Route::settings, Filter::recordings, std::nullopt},
        {Route::admin, Filter::all, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<Entry> lit;
        for (const NavRules::EntryFace& face : NavRules::entries()) {
            if (!NavRules::isActive(face.entry, c.route, c.filter)) continue;
            EXPECT_FALSE(lit) << "two lit for " << caseName(c.route).toStdString();
            lit = face.entry;
        }
        // An empty `lit` is a result too: the settings and admin rows compare it with `nullopt`,
        // so an entry lit there fails.
        EXPECT_EQ(lit, c.lit) << caseName(c.route).toStdString() << ' ' << caseName(c.filter).toStdString();
    }
}

// The hint is built in a fixed order: the text, then the count, then the recording, joined by " ·
// ". The last row has all three parts and pins that order.
TEST(NavRulesTest, CollapsedHintsAddTheCountAndTheRecording) {
    const QString home = QStringLiteral("Главная: записать встречу, добавить файл или заметку");
    struct Case {
        QString hint;
        // No value and zero differ here: `nullopt` adds nothing, while 0 is written out as " · 0".
        std::optional<int> count;
        std::optional<QString> recording;
        // Read only together with a recording time, where it picks between the paused and the
        // running wording. The row with `paused` set and no time expects the bare hint.
        bool paused;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("Заметки: ваши тексты и документы"), 12, std::nullopt, false,
         QStringLiteral("Заметки: ваши тексты и документы · 12")},
        {QStringLiteral("Записи: встречи, аудио и расшифровки"), 0, std::nullopt, false,
         QStringLiteral("Записи: встречи, аудио и расшифровки · 0")},
        {home, std::nullopt, QStringLiteral("03:05"), true, home + QStringLiteral(" · Запись на паузе 03:05")},
        {home, std::nullopt, QStringLiteral("00:12"), false, home + QStringLiteral(" · Идёт запись 00:12")},
        {home, std::nullopt, std::nullopt, true, home},
        {QStringLiteral("h"), 3, QStringLiteral("01:00"), false, QStringLiteral("h · 3 · Идёт запись 01:00")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NavRules::collapsedHint(c.hint, c.count, c.recording, c.paused), c.expected);
}

// The four flags stand for support, notices, search and palette, in that order, as the expected
// states and the `closeOthers` check show. Rows are written as plain braces, so reordering the
// fields of `Panels` would change what each row says.
TEST(NavRulesTest, OnePassingPanelIsOpenAtATime) {
    using P = NavRules::Panels;
    struct Case {
        const char* click;
        P before;
        P after;
    };
    // A click that opens a panel clears the other three flags; a click that closes one leaves the
    // rest alone. In the first bell row notices go from open to closed and the search flag stays
    // true.
    const Case cases[] = {
        // Opening support closes everything else; clicking it again closes it alone.
        {"support", {false, true, true, true}, {true, false, false, false}},
        {"support", {true, false, false, false}, {false, false, false, false}},
        // The bell closes only its own panel when it is open.
        {"notices", {false, true, true, false}, {false, false, true, false}},
        {"notices", {true, false, false, true}, {false, true, false, false}},
        // Search never closes its popup.
        {"search", {true, true, true, true}, {false, false, true, false}},
        {"search", {false, false, false, false}, {false, false, true, false}},
    };
    for (const Case& c : cases) {
        const QString click = QString::fromUtf8(c.click);
        // A click name other than "support" and "notices" falls through to the search rule, so a
        // new kind of row needs its own branch here.
        const P after = click == u"support"   ? NavRules::supportClicked(c.before)
                        : click == u"notices" ? NavRules::noticesClicked(c.before)
                                              : NavRules::searchClicked(c.before);
        EXPECT_EQ(after, c.after) << c.click;
    }
    // Starting from all four open shows that the named panel is kept as it was and the other three
    // are closed.
    EXPECT_EQ(NavRules::closeOthers({true, true, true, true}, NavRules::Panel::palette), (P{false, false, false, true}));
}

// `glyph` takes two flags and the first outranks the second; with neither set the plain symbol is
// left.
TEST(NavRulesTest, TheIconDrawsOneGlyphAndOneCorner) {
    EXPECT_EQ(NavRules::glyph(true, true), NavRules::Glyph::textMark) << "AI wins over the chat icon";
    EXPECT_EQ(NavRules::glyph(false, true), NavRules::Glyph::designIcon);
    EXPECT_EQ(NavRules::glyph(false, false), NavRules::Glyph::symbol);
    struct Case {
        bool recording;
        int badge;
        NavRules::Corner corner;
        const char* value;
    };
    // A badge of zero or less gives no corner and an empty accessible text. The recording dot
    // outranks the badge, yet with 5 unread the spoken text still gives the 5, because
    // `accessibleValue` is asked for the count alone.
    const Case cases[] = {
        {false, 0, NavRules::Corner::none, ""},
        {false, -2, NavRules::Corner::none, ""},
        {false, 1, NavRules::Corner::badge, "Непрочитанных уведомлений: 1"},
        {false, 137, NavRules::Corner::badge, "Непрочитанных уведомлений: 137"},
        {true, 5, NavRules::Corner::recordingDot, "Непрочитанных уведомлений: 5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NavRules::corner(c.recording, c.badge), c.corner) << c.badge;
        EXPECT_EQ(NavRules::accessibleValue(c.badge), QString::fromUtf8(c.value));
    }
}

// Builds a lane record with only the fields the rules read. The shares weigh the same and add up
// to 1: with two, each gets 0.5. All of them belong to `Voice::me()`, so the tests depend on how
// many shares there are, not on who speaks.
Item laneItem(int id, ItemKind kind, const QDateTime& date, int shares = 0) {
    Item item;
    item.id = id;
    item.kind = kind;
    item.date = date;
    item.title = QStringLiteral("R%1").arg(id);
    // The division is reached only inside the loop, so zero shares leaves the list empty and
    // nothing is divided by zero.
    for (int i = 0; i < shares; ++i) item.shares.append({QUuid::createUuid(), Voice::me(), 1.0 / shares});
    return item;
}

// Each row sets inputs that could suit more than one kind of content, so the table pins which is
// chosen first. While refreshing or after a failure the list stays, even with a query or with no
// items.
TEST(LaneViewRulesTest, TheFirstFittingContentWins) {
    using C = LaneViewRules::Content;
    using S = AppState::LaneState;
    struct Case {
        S state;
        bool noItems;
        bool noNotes;
        const char* query;
        Filter filter;
        bool libraryEmpty;
        C content;
    };
    // With nothing to list in the ready state, a query decides first, even when the library is
    // empty too. Then the `all` filter gives the empty library whatever the last flag says, and
    // under another filter that flag chooses between an empty library and an empty section.
    const Case cases[] = {
        {S::firstLoad, false, false, "", Filter::all, false, C::skeleton},
        {S::refreshing, false, true, "x", Filter::recordings, false, C::list},
        {S::failed, true, false, "", Filter::favourites, false, C::list},
        {S::ready, true, true, "нет", Filter::all, true, C::noResults},
        {S::ready, true, true, "", Filter::all, false, C::emptyLibrary},
        {S::ready, true, true, "", Filter::recordings, true, C::emptyLibrary},
        {S::ready, true, true, "", Filter::recordings, false, C::noFilterResults},
        {S::ready, true, true, "", Filter::favourites, false, C::noFilterResults},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LaneViewRules::content(c.state, c.noItems, c.noNotes, QString::fromUtf8(c.query), c.filter,
                                         c.libraryEmpty),
                  c.content)
            << LaneViewRules::caseName(c.content).toStdString();
    // Notes in the folder keep the favourites from counting as an empty library.
    EXPECT_FALSE(LaneViewRules::libraryEmpty(true, Filter::favourites, 3));
    // The same three notes make no difference under the recordings filter; they count for the
    // favourites only, as the next line shows by taking them away.
    EXPECT_TRUE(LaneViewRules::libraryEmpty(true, Filter::recordings, 3));
    EXPECT_TRUE(LaneViewRules::libraryEmpty(true, Filter::favourites, 0));
    // With the first argument false the library isn't empty, whatever the filter and with no notes
    // at all.
    EXPECT_FALSE(LaneViewRules::libraryEmpty(false, Filter::all, 0));
}

// Groups are keyed by the day's name, which holds no year. Records 2 and 4 lie exactly a year
// apart and still share one group.
TEST(LaneViewRulesTest, RecordsGroupUnderTheirDayNamesInTheOrderOfTheirFirstRecords) {
    // A fixed midday keeps the offsets below within their day: 600 and 3600 seconds back are 11:50
    // and 11:00, both still today.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    // The order is deliberately not by date. Record 5 comes after three other days and must still
    // join record 1, and the record of tomorrow comes last.
    const QList<Item> items{
        laneItem(1, ItemKind::recording, now.addSecs(-600)),
        laneItem(2, ItemKind::note, QDateTime(QDate(2026, 3, 5), QTime(9, 0))),
        laneItem(3, ItemKind::recording, now.addDays(-1)),
        laneItem(4, ItemKind::recording, QDateTime(QDate(2025, 3, 5), QTime(18, 0))),
        laneItem(5, ItemKind::recording, now.addSecs(-3600)),
        laneItem(6, ItemKind::recording, now.addDays(1)),
    };
    // Two parallel lists, one entry per group, so the day names and their records can be compared
    // separately and in order.
    QStringList days;
    QList<QList<int>> ids;
    for (const LaneViewRules::DayGroup& group : LaneViewRules::grouped(items, now)) {
        days.append(group.day);
        QList<int> inGroup;
        for (const Item& item : group.items) inGroup.append(item.id);
        ids.append(inGroup);
    }
    // The groups stand in the order their first record was met: record 2 comes before record 3, so
    // 5 March stands above yesterday.
    EXPECT_EQ(days, (QStringList{"Сегодня", "5 Марта", "Вчера", "Завтра"}));
    EXPECT_EQ(ids, (QList<QList<int>>{{1, 5}, {2, 4}, {3}, {6}}));
    // No records give no groups, not one group without rows.
    EXPECT_TRUE(LaneViewRules::grouped({}, now).isEmpty());
}

// The subtitle follows a priority: a search hit, then the work badge, then the kind with its
// memory note. A recording or link with nothing to report has no subtitle at all.
TEST(LaneViewRulesTest, RowsSayTheirStatusDeviceAndParticipants) {
    Item working = laneItem(1, ItemKind::recording, {}, 1);
    working.badge = ItemBadge::working(37);
    Item unknownProgress = working;
    // A negative progress means the share done is not known, and the row then drops the percentage
    // instead of showing "-1%".
    unknownProgress.badge = ItemBadge::working(-1);
    Item finalizing = working;
    finalizing.badge = ItemBadge::finalizing();
    Item summary = working;
    summary.badge = ItemBadge::summary();
    Item failed = working;
    failed.badge = ItemBadge::failed();
    Item outOfMemory = laneItem(2, ItemKind::link, {});
    // A link in memory has no subtitle, as the row for record 5 shows; once out of memory it names
    // its kind and says it's left out of answers.
    outOfMemory.inMemory = false;
    struct Case {
        std::optional<QString> hit;
        Item item;
        std::optional<QString> subtitle;
        // Defaults to false, so only the failed row without a hit has to set it.
        bool retry = false;
    };
    // The failed record appears twice. Alone it offers a retry; with a search hit the hit takes
    // the subtitle's place and the retry goes with it, so the two rules have to change together.
    const Case cases[] = {
        {std::nullopt, working, QStringLiteral("Расшифровываю, 37%")},
        {std::nullopt, unknownProgress, QStringLiteral("Расшифровываю")},
        {std::nullopt, finalizing, QStringLiteral("Завершаю расшифровку")},
        {std::nullopt, summary, QStringLiteral("Саммари готово")},
        {std::nullopt, failed, QStringLiteral("Расшифровка не удалась - повторить"), true},
        {QStringLiteral("нашлось в расшифровке"), failed, QStringLiteral("нашлось в расшифровке")},
        {std::nullopt, laneItem(3, ItemKind::note, {}), QStringLiteral("Заметка")},
        {std::nullopt, laneItem(4, ItemKind::document, {}), QStringLiteral("Документ")},
        {std::nullopt, outOfMemory, QStringLiteral("Ссылка · не в ответах")},
        {std::nullopt, laneItem(5, ItemKind::link, {}), std::nullopt},
        {std::nullopt, laneItem(6, ItemKind::recording, {}, 2), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LaneViewRules::subtitle(c.hit, c.item), c.subtitle);
        EXPECT_EQ(LaneViewRules::offersRetry(c.hit, c.item), c.retry) << c.subtitle.value_or(QString()).toStdString();
    }

    struct Made {
        std::optional<QString> value;
        std::optional<QString> glyph;
    };
    // The match is exact and case-sensitive: "Phone" gives no glyph, just like an unknown device
    // or no device at all. Both "mac" and "linux" draw the same computer.
    const Made made[] = {{QStringLiteral("phone"), QStringLiteral("iphone")},
                         {QStringLiteral("mac"), QStringLiteral("desktopcomputer")},
                         {QStringLiteral("linux"), QStringLiteral("desktopcomputer")},
                         {QStringLiteral("watch"), std::nullopt},
                         {QStringLiteral("Phone"), std::nullopt},
                         {std::nullopt, std::nullopt}};
    for (const Made& m : made) EXPECT_EQ(LaneViewRules::madeGlyph(m.value), m.glyph);

    struct Voices {
        ItemKind kind;
        int shares;
        bool pips;
        bool participants;
    };
    // Pips need one share and the participants' list needs two, and both hold for recordings and
    // links only. A note or a document with two shares has neither.
    const Voices voices[] = {
        {ItemKind::recording, 0, false, false}, {ItemKind::recording, 1, true, false},
        {ItemKind::recording, 2, true, true},   {ItemKind::link, 1, true, false},
        {ItemKind::link, 3, true, true},        {ItemKind::note, 2, false, false},
        {ItemKind::document, 2, false, false},
    };
    for (const Voices& v : voices) {
        const Item item = laneItem(7, v.kind, {}, v.shares);
        EXPECT_EQ(LaneViewRules::drawsPips(item), v.pips) << kindName(v.kind).toStdString() << v.shares;
        EXPECT_EQ(LaneViewRules::listsParticipants(item), v.participants);
        // The hint promises participants exactly when the list would have them; otherwise it
        // speaks only of the file's actions.
        EXPECT_EQ(LaneViewRules::disclosureHint(item),
                  v.participants ? QStringLiteral("Участники и действия") : QStringLiteral("Действия файла"));
    }
    EXPECT_EQ(LaneViewRules::kindSymbol(ItemKind::recording), QStringLiteral("waveform"));
    EXPECT_EQ(LaneViewRules::kindSymbol(ItemKind::document), QStringLiteral("doc.richtext"));

    // Weights are rounded to the nearest whole percent and then held to at least 1: 0.004 is 0.4
    // %, which rounds to 0 and becomes 1. The value 0.125 is exact in binary, so 12.5 going to 13
    // pins that halves round up.
    const std::pair<double, int> percents[] = {{0.004, 1}, {0.0, 1},   {0.25, 25}, {1.0, 100},
                                               {0.125, 13}, {0.994, 99}, {0.995, 100}};
    for (const auto& [weight, percent] : percents) EXPECT_EQ(LaneViewRules::sharePercent(weight), percent) << weight;
}

TEST(LaneViewRulesTest, SelectionRecordButtonAndSkeleton) {
    // Selection needs three things at once: the library route, equal ids, and no favourite note
    // shown in place of the record. Each line after this one breaks just one of them.
    EXPECT_TRUE(LaneViewRules::rowSelected(Route::library, 4, 4, false));
    EXPECT_FALSE(LaneViewRules::rowSelected(Route::library, 4, 4, true)) << "a favourite note is shown instead";
    EXPECT_FALSE(LaneViewRules::rowSelected(Route::tasks, 4, 4, false));
    EXPECT_FALSE(LaneViewRules::rowSelected(Route::library, 4, 5, false));

    using F = LaneViewRules::RecordFace;
    struct Case {
        bool recording;
        bool starting;
        F face;
    };
    // The last row has both flags set: a running recording outranks one that is starting, so the
    // button already offers to stop.
    const Case cases[] = {
        {false, false, {F::State::idle, QStringLiteral("ЗАПИСАТЬ СОЗВОН"), false, false}},
        {false, true, {F::State::starting, QStringLiteral("ЗАПУСКАЮ…"), false, false}},
        {true, false, {F::State::recording, QStringLiteral("ОСТАНОВИТЬ ЗАПИСЬ"), true, true}},
        {true, true, {F::State::recording, QStringLiteral("ОСТАНОВИТЬ ЗАПИСЬ"), true, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(LaneViewRules::recordFace(c.recording, c.starting), c.face);

    QList<int> pips, bars;
    for (const LaneViewRules::SkeletonRow& row : LaneViewRules::skeleton()) {
        pips.append(row.pips);
        bars.append(row.firstBar);
    }
    // Seven rows: the pips cycle through 1, 2, 3 while the first bar alternates between 180 and
    // 130, so the two patterns realign only after six rows.
    EXPECT_EQ(pips, (QList<int>{1, 2, 3, 1, 2, 3, 1}));
    EXPECT_EQ(bars, (QList<int>{180, 130, 180, 130, 180, 130, 180}));
    // The query is quoted exactly as typed, with its outer spaces and its own quotation marks.
    EXPECT_EQ(LaneViewRules::noResultsText(QStringLiteral(" «кв» ")),
              QStringLiteral("По запросу « «кв» » - ни в названиях, ни в расшифровках"));
}

TEST(WindowMinimumSizeRulesTest, AMinimumWiderThanTheScreenIsHeldToIt) {
    // The result is the smaller of the minimum and the screen width, so 1224 on a 960 wide screen
    // becomes 960. A screen width of 0 stands for unknown and leaves the minimum alone.
    EXPECT_EQ(WindowMinimumSize::fittedWidth(1224, 960), 960) << "1920 pixels at 200 %";
    EXPECT_EQ(WindowMinimumSize::fittedWidth(1224, 1920), 1224);
    EXPECT_EQ(WindowMinimumSize::fittedWidth(1144, 0), 1144) << "no screen known";
}

// ---- Over the real root state, palette and defaults file ----

class MainWindowStateTest : public test::ShellTest {
protected:
    // The palette is shared by the whole process, so a theme left by an earlier test would show
    // here. The members are already built when this body runs, which is why `library` can be used.
    MainWindowStateTest() {
        library.hideIntroduction();
        Palette::shared().setTheme(Palette::initialTheme());
    }
    // Puts the start-up theme back for the tests that run after this one, since the palette
    // outlives the fixture.
    ~MainWindowStateTest() override { Palette::shared().setTheme(Palette::initialTheme()); }

    Library library{manual.clock()};
    NotesState notes{nullptr};
    RecordingState recording{false};
    // The notices file lies inside the test's own home, so it is apart from the files of other
    // runs.
    NoticeCenter notices{home.dataHome() + QStringLiteral("/notices.json")};
};

TEST_F(MainWindowStateTest, TheSidebarCountsAndKeepsOnePanelOpen) {
    addRecording(library, QStringLiteral("Планёрка"), QStringLiteral("S1"));
    AppState state(library, notes, recording, manual.clock());
    // `search` keeps company with `state`, `library` and `notes`; being declared after them, it's
    // destroyed before them.
    SearchState search{library, notes, state, manual.clock()};
    // The hook is global while `search` is a local captured by reference, so it has to be replaced
    // before this test returns; the last line does that. The checks are EXPECTs, so a failed one
    // doesn't skip that line.
    NavModel::showSearch() = [&search] { search.show(); };
    NavModel nav(state, recording, notices, search);
    // Reads the entries anew at each call, so a check sees the state as it is after the step
    // before it. An unknown key gives an empty map.
    const auto entry = [&nav](const QString& key) {
        for (const QVariant& value : nav.entries())
            if (value.toMap().value(QStringLiteral("key")) == key) return value.toMap();
        return QVariantMap();
    };
    EXPECT_EQ(entry(QStringLiteral("recordings")).value(QStringLiteral("count")).toInt(), 1);
    EXPECT_EQ(entry(QStringLiteral("notes")).value(QStringLiteral("count")).toInt(), 0) << "a count of 0 shows";
    // A count of -1 marks an entry without a count, which keeps it apart from a real 0.
    EXPECT_EQ(entry(QStringLiteral("add")).value(QStringLiteral("count")).toInt(), -1) << "Home has no count";
    EXPECT_TRUE(entry(QStringLiteral("add")).value(QStringLiteral("active")).toBool());

    // One activation sets both the route and the filter; the favourites are a filter of the
    // library route and not a route of their own.
    nav.activate(QStringLiteral("favourites"));
    EXPECT_EQ(state.route(), Route::library);
    EXPECT_EQ(state.filter(), Filter::favourites);
    EXPECT_TRUE(entry(QStringLiteral("favourites")).value(QStringLiteral("active")).toBool());

    recording.setRecording(true);
    recording.setPaused(true);
    // 185 seconds is 3 × 60 + 5, hence the "03:05" in the hint.
    recording.setSeconds(185);
    EXPECT_EQ(entry(QStringLiteral("add")).value(QStringLiteral("collapsedHint")).toString(),
              QStringLiteral("Главная: записать встречу, добавить файл или заметку · Запись на паузе 03:05"));
    EXPECT_EQ(entry(QStringLiteral("tasks")).value(QStringLiteral("recording")).toString(), QString())
        << "only Home carries the recording";

    // Two panels are opened directly, past the click rules, so the support click has something to
    // close in both `AppState` and `NoticeCenter`.
    state.setThemeBarOpen(true);
    notices.setOpen(true);
    nav.clickSupport();
    EXPECT_TRUE(nav.supportOpen());
    EXPECT_FALSE(notices.open());
    EXPECT_FALSE(state.themeBarOpen());
    // Clicked twice on purpose: a toggle would leave the popup closed after the second click.
    nav.clickSearch();
    nav.clickSearch();
    EXPECT_TRUE(search.open()) << "the search button never closes its popup";
    EXPECT_FALSE(nav.supportOpen());
    // The theme button leaves the others alone while its bar is open.
    state.setThemeBarOpen(true);
    nav.clickTheme();
    EXPECT_TRUE(search.open());
    // Only two sounds come out of the five calls made so far, so a sound added to any of the
    // others would fail here.
    EXPECT_EQ(takeSounds(), (QStringList{"tap:timeline_day_open", "tap:timeline_day_open"}));

    // The collapsed form is stored at once; twice leaves it as it was.
    nav.clickCollapse();
    EXPECT_TRUE(UserDefaults::standard()->value(QStringLiteral("sorvel.proto.navigationCollapsed")).toBool());
    nav.clickCollapse();
    EXPECT_FALSE(UserDefaults::standard()->value(QStringLiteral("sorvel.proto.navigationCollapsed")).toBool());
    NavModel::showSearch() = [] { SearchState::shared().setOpen(true); };
}

TEST_F(MainWindowStateTest, TheThemeBarMarksByColourAndKeepsPicksByName) {
    ThemeBarModel bar;
    EXPECT_EQ(bar.setName(), QStringLiteral("Яркие")) << "each bar starts on the bright set";
    // Lists the names of the swatches marked as selected. It returns a list because the marks go
    // by colour, so one theme can mark none, one or several.
    const auto marked = [](const QVariantList& swatches) {
        QStringList names;
        for (const QVariant& swatch : swatches)
            if (swatch.toMap().value(QStringLiteral("selected")).toBool())
                names.append(swatch.toMap().value(QStringLiteral("name")).toString());
        return names;
    };
    // The start-up theme shares Cadmium Orange's background but no trim.
    EXPECT_EQ(marked(bar.backgrounds()), QStringList{"Cadmium Orange"});
    EXPECT_EQ(marked(bar.trims()), QStringList{});
    EXPECT_EQ(bar.trims().size(), 5);

    bar.chooseSet(QStringLiteral("neon"));
    EXPECT_EQ(bar.trims().size(), 3);
    // Choosing a set only changes the swatches on offer. The palette keeps its theme and nothing
    // is stored until a swatch is picked.
    EXPECT_EQ(Palette::shared().theme(), Palette::initialTheme()) << "choosing a set changes no theme";
    EXPECT_FALSE(Preferences::theme());

    bar.chooseSet(QStringLiteral("mono"));
    bar.pickTheme(2);
    EXPECT_EQ(Palette::shared().theme().name, QStringLiteral("Corellian Grey"));
    // All five swatches are marked although one theme was picked, because a trim is compared by
    // its colour.
    EXPECT_EQ(marked(bar.trims()).size(), 5) << "the mono themes share one trim";
    // A trim keeps the name and background and drops the text and card colours.
    bar.chooseSet(QStringLiteral("bright"));
    bar.pickTrim(2);
    const ProtoTheme trimmed = Palette::shared().theme();
    // The name and the background A2A1A1 come from the mono pick, the trim 106CAA from the bright
    // set; the three empty fields are the colours dropped by the trim pick.
    EXPECT_EQ(trimmed, (ProtoTheme{QStringLiteral("Corellian Grey"), 0xA2A1A1, 0x106CAA, {}, {}, {}}));
    // The spy is made after the first trim pick, so it counts only what the repeated pick causes.
    QSignalSpy changed(&Palette::shared(), &Palette::themeChanged);
    bar.pickTrim(2);
    EXPECT_EQ(changed.count(), 0) << "the current theme again redraws nothing";
    // One `swipe_left` for each of the three sets and one `tok` for each of the three picks, in
    // call order. The repeated trim still sounds although it changes nothing.
    EXPECT_EQ(takeSounds(), (QStringList{"tap:swipe_left", "tap:swipe_left", "play:tok", "tap:swipe_left", "play:tok",
                                         "play:tok"}));
    EXPECT_EQ(journal().filter(QStringLiteral("цвет: ")).last(), QStringLiteral("действие · цвет: Corellian Grey A2A1A1"));
    EXPECT_TRUE(Preferences::themePickedAt().isValid());

    // The next start restores the table theme of that name, with its own trim and text.
    Palette::shared().setTheme(Palette::initialTheme());
    // Only the name is read back, so the trim picked by hand doesn't survive a restart: the whole
    // theme comes from the table. Resetting the palette first makes sure the result comes from
    // this call.
    Preferences::restoreTheme();
    EXPECT_EQ(Palette::shared().theme(), *ThemeSets::named(QStringLiteral("Corellian Grey")));
}

TEST_F(MainWindowStateTest, ARestoredNameMustMatchATableThemeExactly) {
    const struct {
        const char* stored;
        const char* applied;
    } cases[] = {{"Red", "Red"}, {"red", "SORVEL"}, {"SORVEL", "SORVEL"}, {"Forgotten Teal", "SORVEL"}};
    // "red" differs from "Red" only in case and still isn't matched. A name that isn't found
    // leaves the theme set just before, whose name is "SORVEL".
    for (const auto& c : cases) {
        // Without this reset the "Red" applied by the first case would still be in place for the
        // second and hide the fallback.
        Palette::shared().setTheme(Palette::initialTheme());
        UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.theme"), QString::fromUtf8(c.stored));
        Preferences::restoreTheme();
        EXPECT_EQ(Palette::shared().theme().name, QString::fromUtf8(c.applied)) << c.stored;
    }
    // A dark background journals its leading zero.
    Preferences::rememberTheme(*ThemeSets::named(QStringLiteral("Kingfisher Blue")));
    // The background is written as six hex digits; without padding this one would read "364B".
    EXPECT_EQ(journal().filter(QStringLiteral("цвет: ")).last(),
              QStringLiteral("действие · цвет: Kingfisher Blue 00364B"));
}

} // namespace
