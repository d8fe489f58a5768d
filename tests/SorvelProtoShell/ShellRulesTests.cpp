// The shell's rules as pure functions: navigation values, the lane's slices, current record,
// steps and favourites, the shell's layers, the root's views, keys and sections.

#include "Notices/Notice.h"
#include "Recording/RecordingState.h"
#include "Services/FrameTurns.h"
#include "Services/Preferences.h"
#include "RootState/AppState.h"
#include "RootState/LaneRules.h"
#include "Services/Navigation.h"
#include "Shell/RootLayout.h"
#include "Shell/ShellLayers.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace sorvel::proto;

namespace {

TEST(NavigationTest, RawValuesAreExactAndCasesComeInTheirOrder) {
    EXPECT_EQ(filterFromRawValue("favourites"), Filter::favourites);
    EXPECT_EQ(filterFromRawValue("All"), std::nullopt);
    EXPECT_EQ(filterFromRawValue(""), std::nullopt);
    EXPECT_EQ(detailTabFromRawValue("transcript"), DetailTab::transcript);
    EXPECT_EQ(detailTabFromRawValue("Note"), std::nullopt);
    QStringList filters, tabs;
    for (const Filter filter : allFilters)
        filters.append(rawValue(filter));
    for (const DetailTab tab : allDetailTabs)
        tabs.append(rawValue(tab));
    EXPECT_EQ(filters, (QStringList{"all", "recordings", "notes", "favourites"}));
    EXPECT_EQ(tabs, (QStringList{"summary", "transcript", "note"}));
    EXPECT_EQ(routeNamed("admin"), Route::admin);
    EXPECT_EQ(routeNamed("library-all"), std::nullopt);
}

Item record(int id, ItemKind kind = ItemKind::recording, bool favourite = false) {
    Item item;
    item.id = id;
    item.kind = kind;
    item.title = QStringLiteral("Запись %1").arg(id);
    item.favourite = favourite;
    return item;
}

QList<int> idsOf(const QList<Item>& items) {
    QList<int> ids;
    for (const Item& item : items)
        ids.append(item.id);
    return ids;
}

TEST(LaneRulesTest, FiltersKeepTheirKindsInLibraryOrder) {
    const QList<Item> items = {record(10), record(11, ItemKind::note), record(12, ItemKind::document, true),
                               record(13, ItemKind::link), record(14, ItemKind::note, true)};
    const struct {
        Filter filter;
        QSet<int> marks;
        QList<int> kept;
    } cases[] = {
        {Filter::all, {}, {10, 11, 12, 13, 14}},
        {Filter::recordings, {}, {10, 12, 13}},
        {Filter::notes, {}, {11, 14}},
        {Filter::favourites, {}, {12, 14}},
        {Filter::favourites, {10, -12}, {10, 14}},
        {Filter::favourites, {-14, 11}, {11, 12}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(LaneRules::slice(items, c.filter, c.marks)), c.kept)
            << caseName(c.filter).toStdString();
}

TEST(LaneRulesTest, FavouritesKeepTheUsersChoiceApartFromTheRecordsOwnFlag) {
    const Item plain = record(5);
    const Item builtIn = record(6, ItemKind::recording, true);
    EXPECT_FALSE(LaneRules::isFavourite(plain, {}));
    EXPECT_TRUE(LaneRules::isFavourite(plain, {5}));
    EXPECT_TRUE(LaneRules::isFavourite(builtIn, {}));
    EXPECT_FALSE(LaneRules::isFavourite(builtIn, {-6}));
    EXPECT_TRUE(LaneRules::isFavourite(builtIn, {6, -6}));

    // A built-in favourite off stores -id; on again removes it and stores +id: two writes each way.
    EXPECT_EQ(LaneRules::toggled(builtIn, {}), (QList<QSet<int>>{{}, {-6}}));
    EXPECT_EQ(LaneRules::toggled(builtIn, {-6}), (QList<QSet<int>>{{}, {6}}));
    EXPECT_TRUE(LaneRules::isFavourite(builtIn, {6}));
    EXPECT_EQ(LaneRules::toggled(plain, {}), (QList<QSet<int>>{{}, {5}}));
    EXPECT_EQ(LaneRules::toggled(plain, {5, 9}), (QList<QSet<int>>{{9}}));
}

TEST(LaneRulesTest, TheCurrentRecordIsTheSelectedOneWhileVisibleElseTheFirst) {
    const QList<Item> visible = {record(20), record(21), record(22)};
    EXPECT_EQ(LaneRules::current(visible, 21)->id, 21);
    EXPECT_EQ(LaneRules::current(visible, 99)->id, 20);
    EXPECT_EQ(LaneRules::current({}, 21), std::nullopt);
}

TEST(LaneRulesTest, StepsStopAtBothEndsAndCrossIntoTheFavouriteNotes) {
    using T = LaneRules::Step::Target;
    const QList<Item> three = {record(1), record(2), record(3)};
    const struct {
        const char* what;
        QList<Item> visible;
        qsizetype notes;
        int selected;
        std::optional<qsizetype> note;
        int delta;
        LaneRules::Step step;
    } cases[] = {
        {"forward in the middle", three, 0, 2, {}, +1, {T::record, 2, true}},
        {"back from the first", three, 0, 1, {}, -1, {}},
        {"forward from the last", three, 0, 3, {}, +1, {}},
        {"hidden selection, back", three, 0, 9, {}, -1, {T::record, 0, true}},
        {"hidden selection, forward", three, 0, 9, {}, +1, {T::record, 0, true}},
        {"nothing visible", {}, 0, 1, {}, +1, {}},
        {"from the last record into the notes", three, 2, 3, {}, +1, {T::note, 0, true}},
        {"back from the first note", three, 2, 3, qsizetype(0), -1, {T::record, 2, true}},
        {"forward from the last note re-opens it", three, 2, 3, qsizetype(1), +1, {T::note, 1, false}},
        {"back from the first record re-opens it", three, 2, 1, {}, -1, {T::record, 0, false}},
        {"hidden selection counts from the start", three, 2, 9, {}, +1, {T::record, 1, true}},
        {"notes alone", {}, 2, 1, {}, +1, {T::note, 1, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LaneRules::step(c.visible, c.notes, c.selected, c.note, c.delta), c.step) << c.what;
    EXPECT_EQ(LaneRules::searchText(" \tбюджет\n \t"), "бюджет\n");
}

TEST(ShellLayersTest, TheFirstScreenThatAppliesWinsAndTheLockHidesEverything) {
    using S = ShellLayers::Screen;
    using P = AppPhase::Case;
    const struct {
        const char* what;
        ShellLayers::Flags flags;
        S screen;
        bool intro;
        bool report;
        bool permissions;
    } cases[] = {
        {"checking", {P::checking}, S::checking, false, false, true},
        {"signed out", {P::signedOut}, S::signIn, false, false, true},
        {"sign-in failed", {P::signInFailed}, S::signIn, false, false, true},
        {"working", {P::working}, S::root, false, false, true},
        {"empty", {P::empty}, S::root, false, false, true},
        {"no consent yet hides every phase",
         {P::working, false, false, false},
         S::consent,
         false,
         false,
         false},
        {"consent under the intro", {P::working, true, false, false}, S::consent, true, false, false},
        {"permissions presented", {P::working, false, false, true, true}, S::permissions, false, false, true},
        {"permissions wait for the intro",
         {P::working, true, false, true, true},
         S::root,
         true,
         false,
         false},
        {"locked hides the intro", {P::working, true, true}, S::lock, false, false, false},
        {"locked before consent", {P::signedOut, false, true, false}, S::lock, false, false, false},
        {"report over the phase", {P::working, false, false, true, false, true}, S::root, false, true, true},
        {"no report over the lock",
         {P::working, false, true, true, false, true},
         S::lock,
         false,
         false,
         false},
    };
    for (const auto& c : cases) {
        const ShellLayers::Picture picture = ShellLayers::picture(c.flags);
        EXPECT_EQ(picture.screen, c.screen) << c.what;
        EXPECT_EQ(picture.intro, c.intro) << c.what;
        EXPECT_EQ(picture.report, c.report) << c.what;
        EXPECT_EQ(picture.canRequestPermissions, c.permissions) << c.what;
    }
}

TEST(ShellLayersTest, TheLibraryWidensTheWindowOnlyWhileSignedIn) {
    using P = AppPhase::Case;
    const struct {
        P phase;
        Route route;
        bool collapsed;
        int width;
    } cases[] = {
        {P::working, Route::library, false, 1224}, {P::working, Route::library, true, 1144},
        {P::empty, Route::library, false, 1224},   {P::working, Route::add, false, 900},
        {P::working, Route::tasks, true, 900},     {P::signedOut, Route::library, false, 900},
        {P::checking, Route::library, false, 900},
    };
    for (const auto& c : cases) {
        ShellLayers::Flags flags;
        flags.phase = c.phase;
        flags.route = c.route;
        flags.navigationCollapsed = c.collapsed;
        EXPECT_EQ(ShellLayers::picture(flags).minimumWidth, c.width) << caseName(c.route).toStdString();
    }
}

TEST(RootLayoutTest, SectionsAreKeyedByRouteAndFilterAndRankedInNavigationOrder) {
    const struct {
        Route route;
        Filter filter;
        const char* key;
        int rank;
    } cases[] = {
        {Route::add, Filter::all, "add-all", 0},
        {Route::library, Filter::all, "library-all", 1},
        {Route::library, Filter::recordings, "library-recordings", 2},
        {Route::library, Filter::notes, "library-notes", 3},
        {Route::library, Filter::favourites, "library-favourites", 4},
        {Route::tasks, Filter::all, "tasks-all", 10},
        {Route::tasks, Filter::notes, "tasks-notes", 10},
        {Route::chats, Filter::all, "chats-all", 11},
        {Route::settings, Filter::favourites, "settings-favourites", 12},
        {Route::admin, Filter::all, "admin-all", 13},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RootLayout::sectionKey(c.route, c.filter), QString::fromLatin1(c.key));
        EXPECT_EQ(RootLayout::sectionRank(c.route, c.filter), c.rank) << c.key;
    }
}

TEST(RootLayoutTest, EachRouteHasItsLaneAndDetail) {
    using L = RootLayout::LaneView;
    using D = RootLayout::DetailView;
    EXPECT_EQ(RootLayout::laneView(Route::add, Filter::all, true), L::none);
    EXPECT_EQ(RootLayout::laneView(Route::library, Filter::all, true), L::laneColumn);
    EXPECT_EQ(RootLayout::laneView(Route::library, Filter::notes, true), L::notesTree);
    EXPECT_EQ(RootLayout::laneView(Route::tasks, Filter::all, true), L::monthPanel);
    EXPECT_EQ(RootLayout::laneView(Route::chats, Filter::all, true), L::chatList);
    EXPECT_EQ(RootLayout::laneView(Route::settings, Filter::all, true), L::settingsColumn);
    EXPECT_EQ(RootLayout::laneView(Route::admin, Filter::all, true), L::adminColumn);
    EXPECT_EQ(RootLayout::laneView(Route::tasks, Filter::all, false), L::none);

    const struct {
        Route route;
        Filter filter;
        AddMode mode;
        bool favouriteNote;
        bool current;
        D detail;
    } cases[] = {
        {Route::add, Filter::all, AddMode::idle, false, true, D::add},
        {Route::add, Filter::notes, AddMode::recording, false, false, D::recording},
        {Route::add, Filter::all, AddMode::processing, false, false, D::processing},
        {Route::library, Filter::notes, AddMode::idle, false, true, D::noteEditor},
        {Route::library, Filter::favourites, AddMode::idle, true, false, D::favouriteNote},
        {Route::library, Filter::all, AddMode::recording, false, true, D::detail},
        {Route::library, Filter::recordings, AddMode::idle, false, false, D::empty},
        {Route::tasks, Filter::all, AddMode::idle, false, true, D::calendar},
        {Route::chats, Filter::all, AddMode::idle, false, false, D::chat},
        {Route::settings, Filter::all, AddMode::idle, false, false, D::settings},
        {Route::admin, Filter::all, AddMode::idle, false, false, D::admin},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RootLayout::detailView(c.route, c.filter, c.mode, c.favouriteNote, c.current), c.detail)
            << caseName(c.route).toStdString();

    for (const Route route : allRoutes) {
        const bool aside = route != Route::add && route != Route::library;
        EXPECT_EQ(RootLayout::spineShown(route, true), aside) << caseName(route).toStdString();
        EXPECT_FALSE(RootLayout::spineShown(route, false));
    }
}

TEST(RootLayoutTest, SpaceAndTheArrowsPassWhileTextIsEditedOrNoRecordingPlays) {
    using A = RootLayout::KeyAction;
    const struct {
        int key;
        bool editing;
        bool recording;
        Route route;
        std::optional<A> action;
    } cases[] = {
        {Qt::Key_Space, false, false, Route::tasks, A::togglePlay},
        {Qt::Key_Space, true, true, Route::library, std::nullopt},
        {Qt::Key_Left, false, true, Route::library, A::seekBack},
        {Qt::Key_Right, false, true, Route::library, A::seekForward},
        {Qt::Key_Left, true, true, Route::library, std::nullopt},
        {Qt::Key_Left, false, false, Route::library, std::nullopt},
        {Qt::Key_Right, false, true, Route::add, std::nullopt},
        {Qt::Key_Up, false, true, Route::library, std::nullopt},
        {Qt::Key_A, false, true, Route::library, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RootLayout::keyAction(c.key, c.editing, c.recording, c.route), c.action) << c.key;
}

TEST(WidthRulesTest, ThresholdsFollowTheNavigationColumnAndWideningKeepsOffTheScreenEdge) {
    EXPECT_EQ(AppState::widthThreshold(false), 1224);
    EXPECT_EQ(AppState::widthThreshold(true), 1144);
    EXPECT_EQ(AppState::widenedWidth(1224, 1100), 1060);
    EXPECT_EQ(AppState::widenedWidth(1224, 1920), 1224);
    EXPECT_EQ(AppState::widenedWidth(1144, 1180), 1140);
}

TEST(PreferencesTest, ValuesOfAnotherTypeReadAsTheDefault) {
    EXPECT_TRUE(Preferences::flagOf(QVariant(), true));
    EXPECT_FALSE(Preferences::flagOf(QVariant(false), true));
    EXPECT_TRUE(Preferences::flagOf(QVariant(QStringLiteral("false")), true));
    EXPECT_TRUE(Preferences::flagOf(QVariant(1), false));
    EXPECT_EQ(Preferences::integerSetOf(QVariantList{3, 7, 7}), (QSet<int>{3, 7}));
    EXPECT_EQ(Preferences::integerSetOf(QVariantList{3, QStringLiteral("7")}), QSet<int>{});
    EXPECT_EQ(Preferences::integerSetOf(QVariantList{3, 2.5}), QSet<int>{});
    EXPECT_EQ(Preferences::integerSetOf(QVariantList{-4, 0}), (QSet<int>{-4, 0}));
    EXPECT_EQ(Preferences::integerSetOf(QVariant(3)), QSet<int>{});
    EXPECT_EQ(Preferences::integerSetOf(QVariant()), QSet<int>{});
}

TEST(RecordingStateTest, TheClockShowsHoursOnlyFromAnHour) {
    EXPECT_EQ(RecordingState::clock(0), "00:00");
    EXPECT_EQ(RecordingState::clock(65), "01:05");
    EXPECT_EQ(RecordingState::clock(3599), "59:59");
    EXPECT_EQ(RecordingState::clock(3600), "1:00:00");
    EXPECT_EQ(RecordingState::clock(45296), "12:34:56");
}

TEST(NoticeTest, TheDateReadsTodayYesterdayOrTheDay) {
    const QDateTime now(QDate(2026, 12, 17), QTime(9, 30));
    Notice notice;
    notice.date = QDateTime(QDate(2026, 12, 17), QTime(8, 5));
    EXPECT_EQ(notice.when(now), "08:05");
    notice.date = QDateTime(QDate(2026, 12, 16), QTime(23, 59));
    EXPECT_EQ(notice.when(now), "Вчера, 23:59");
    notice.date = QDateTime(QDate(2026, 12, 15), QTime(7, 0));
    EXPECT_TRUE(notice.when(now).startsWith(QStringLiteral("15 дек"))) << notice.when(now).toStdString();
    EXPECT_TRUE(notice.when(now).endsWith(QStringLiteral(", 07:00")));
}

// Frames take turns on Mesa's software rasterizers alone; a graphics card's driver whose name
// mentions its compiler (AMD's "LLVM 15") presents concurrently.
TEST(FrameTurnsTest, SoftwareRasterizersTakeTurnsGraphicsCardsDoNot) {
    const std::vector<std::pair<QString, bool>> renderers{
        {QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"), true},
        {QStringLiteral("softpipe"), true},
        {QStringLiteral("Software Rasterizer (swrast)"), true},
        {QStringLiteral("AMD Radeon RX 5500 XT (navi14, LLVM 15.0.7, DRM 3.52, 6.3.9-arch1-1)"), false},
        {QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), false},
        {QStringLiteral("NVIDIA GeForce GTX 1650/PCIe/SSE2"), false},
        {QString(), false},
    };
    for (const auto& [renderer, turns] : renderers)
        EXPECT_EQ(FrameTurns::takesTurns(renderer), turns) << renderer.toStdString();
}

} // namespace
