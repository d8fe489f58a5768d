#pragma once

#include <QString>
#include <array>
#include <optional>

namespace sorvel::proto {

// The navigation vocabulary of the main window. QML speaks each value by its case name.

// Which section the window shows.
enum class Route { add, library, tasks, chats, settings, admin };
// Which slice of the library the lane lists.
enum class Filter { all, recordings, notes, favourites };
// Which tab of a record's page is open.
enum class DetailTab { summary, transcript, note };
// What the add screen is doing.
enum class AddMode { idle, recording, processing };
// Where the lane's loading stands.
enum class LaneState { ready, firstLoad, refreshing, failed };

inline constexpr std::array<Route, 6> allRoutes{Route::add,   Route::library,  Route::tasks,
                                                Route::chats, Route::settings, Route::admin};
inline constexpr std::array<Filter, 4> allFilters{Filter::all, Filter::recordings, Filter::notes,
                                                  Filter::favourites};
inline constexpr std::array<DetailTab, 3> allDetailTabs{DetailTab::summary, DetailTab::transcript,
                                                        DetailTab::note};
inline constexpr std::array<AddMode, 3> allAddModes{AddMode::idle, AddMode::recording, AddMode::processing};

QString caseName(Route route);
QString caseName(Filter filter);
QString caseName(DetailTab tab);
QString caseName(AddMode mode);

// Filter and DetailTab have raw values, their case names; the match is exact and case-sensitive.
QString rawValue(Filter filter);
QString rawValue(DetailTab tab);
std::optional<Filter> filterFromRawValue(const QString& raw);
std::optional<DetailTab> detailTabFromRawValue(const QString& raw);
// Route and AddMode by case name, as QML hands them over.
std::optional<Route> routeNamed(const QString& name);
std::optional<AddMode> addModeNamed(const QString& name);

// What the navigation column shows for each filter and route.
QString label(Filter filter);
QString tooltip(Filter filter);
QString label(Route route);
// Empty for the routes that have none.
QString tooltip(Route route);

} // namespace sorvel::proto
