/*
 * Keeps the sidebar's entry list in step with the app, the recorder, the notes and the calendar,
 * and carries out the sidebar's clicks. Each connected signal leads to rebuild(), which makes the
 * whole list anew and announces it only if it differs. Panel clicks read the open flags from their
 * owners through panels(), let NavRules work out the next set and write it back with apply(). Only
 * the support popover's flag lives here; the other three belong to the notices, the search and the
 * app.
 */
#include "MainWindow/NavModel.h"

#include "Notes/NotesState.h"
#include "Notices/NoticeCenter.h"
#include "Recording/RecordingState.h"
#include "Search/SearchState.h"
#include "RootState/AppState.h"
#include "Services/ShellHooks.h"
#include "Tasks/CalendarStore.h"

#include <QVariantMap>

namespace sorvel::proto {

namespace {

// The hook may be unset, and then the click is silent.
void navTap(const QString& sound) {
    if (const auto& tap = ShellHooks::shared().tapSound) tap(sound);
}

} // namespace

// Returns a reference to one function shared by all NavModel objects, so assigning through it
// changes what the search button opens for each of them. The initial function looks up SearchState
// only when it is called.
std::function<void()>& NavModel::showSearch() {
    static std::function<void()> show = [] { SearchState::shared().show(); };
    return show;
}

// Needs no arguments, so QML can create the model; it runs on the shared objects.
NavModel::NavModel(QObject* parent)
    : NavModel(AppState::shared(), RecordingState::shared(), NoticeCenter::shared(), SearchState::shared(), parent) {}

NavModel::NavModel(AppState& app, RecordingState& recorder, NoticeCenter& notices, SearchState& search,
                   QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_recorder(recorder)
    , m_notices(notices)
    , m_search(search) {
    // The four signals can share a loop because their member pointers have one type.
    for (auto signal : {&AppState::routeChanged, &AppState::filterChanged, &AppState::itemsChanged,
                        &AppState::favouriteIDsChanged})
        connect(&app, signal, this, &NavModel::rebuild);
    connect(&recorder, &RecordingState::isRecordingChanged, this, &NavModel::rebuild);
    connect(&recorder, &RecordingState::isPausedChanged, this, &NavModel::rebuild);
    connect(&recorder, &RecordingState::secondsChanged, this, &NavModel::rebuild);
    // The notes and calendar signals come from the shared objects even when the constructor was
    // given its own app and recorder.
    connect(&NotesState::shared(), &NotesState::notesChanged, this, &NavModel::rebuild);
    connect(&CalendarStore::shared(), &CalendarStore::tasksChanged, this, &NavModel::rebuild);
    connect(&NotesState::shared(), &NotesState::favouritePathsChanged, this, &NavModel::rebuild);
    // Fills the entries before the constructor returns, so the first read finds them without
    // waiting for a signal.
    rebuild();
}

// Runs on each secondsChanged too, so the work here has to stay light.
void NavModel::rebuild() {
    using NavRules::Entry;
    const std::optional<QString> recording =
        m_recorder.isRecording() ? std::optional<QString>(m_recorder.clock()) : std::nullopt;
    QVariantList list;
    for (const NavRules::EntryFace& face : NavRules::entries()) {
        // No value and zero differ: home and chat have no count and send -1, while an empty list
        // sends 0.
        std::optional<int> count;
        if (const auto filter = NavRules::filterOf(face.entry))
            count = m_app.count(*filter);
        else if (face.entry == Entry::tasks)
            count = m_app.openTaskCount();
        const bool home = face.entry == Entry::home;
        // Only the home entry carries the recording line; the others get no clock and are never
        // marked paused.
        const std::optional<QString> clock = home ? recording : std::nullopt;
        const bool paused = home && m_recorder.isPaused();
        list.append(QVariantMap{
            {QStringLiteral("key"), face.key},
            {QStringLiteral("title"), face.title},
            {QStringLiteral("hint"), face.hint},
            {QStringLiteral("collapsedHint"), NavRules::collapsedHint(face.hint, count, clock, paused)},
            {QStringLiteral("count"), count.value_or(-1)},
            {QStringLiteral("active"), NavRules::isActive(face.entry, m_app.route(), m_app.filter())},
            {QStringLiteral("accent"), home},
            {QStringLiteral("recording"), clock.value_or(QString())},
            {QStringLiteral("paused"), paused},
            {QStringLiteral("designIcon"), face.designIcon},
            {QStringLiteral("systemIcon"), face.systemIcon},
            {QStringLiteral("textMark"), face.textMark},
        });
    }
    // The maps are compared by value. Without this test a signal that alters nothing visible would
    // still make QML take a new list.
    if (list == m_entries) return;
    m_entries = list;
    Q_EMIT entriesChanged();
}

// The early return keeps supportOpenChanged for real changes, which apply() counts on, since it
// calls this on each panel click.
void NavModel::setSupportOpen(bool open) {
    if (m_supportOpen == open) return;
    m_supportOpen = open;
    Q_EMIT supportOpenChanged();
}

// The keys are those of NavRules::entries(); one that matches none does nothing.
void NavModel::activate(const QString& key) {
    for (const NavRules::EntryFace& face : NavRules::entries()) {
        if (face.key != key) continue;
        switch (face.entry) {
        // Every entry goes through show, so the journal has each section the user opens.
        case NavRules::Entry::home: m_app.show(Route::add); return;
        case NavRules::Entry::tasks: m_app.show(Route::tasks); return;
        case NavRules::Entry::chat: m_app.show(Route::chats); return;
        // Recordings, notes and favourites arrive here, and filterOf() has a value for each. A new
        // entry without a filter needs its own case above, because dereferencing an empty optional
        // is undefined.
        default:
            m_app.setFilter(*NavRules::filterOf(face.entry));
            m_app.show(Route::library);
            return;
        }
    }
}

// The order must follow the fields of Panels: support, notices, search, palette. All four are
// bool, so a swap would still compile.
NavRules::Panels NavModel::panels() const {
    return {m_supportOpen, m_notices.open(), m_search.open(), m_app.themeBarOpen()};
}

void NavModel::apply(const NavRules::Panels& panels) {
    // Each owner tells its observers only of a real change.
    setSupportOpen(panels.support);
    m_notices.setOpen(panels.notices);
    m_search.setOpen(panels.search);
    m_app.setThemeBarOpen(panels.palette);
}

void NavModel::clickSupport() {
    apply(NavRules::supportClicked(panels()));
}

void NavModel::clickNotices() {
    apply(NavRules::noticesClicked(panels()));
    navTap(QStringLiteral("timeline_day_open"));
}

// With support open and search shut, searchClicked() gives support false and search true; the line
// below puts search back to false, so apply() closes support only and the popup opens in the call
// after it.
void NavModel::clickSearch() {
    NavRules::Panels next = NavRules::searchClicked(panels());
    // The popup opens through the search itself, which also moves its selection back.
    next.search = m_search.open();
    apply(next);
    // An empty function is skipped; the other panels have closed by then all the same.
    if (const auto& show = showSearch()) show();
    navTap(QStringLiteral("timeline_day_open"));
}

// With the bar shut, closeOthers() leaves palette as it is, false, so this never opens the bar.
// With the bar open nothing is touched.
void NavModel::clickTheme() {
    if (!m_app.themeBarOpen()) apply(NavRules::closeOthers(panels(), NavRules::Panel::palette));
}

void NavModel::clickSettings() {
    m_app.show(Route::settings);
}

void NavModel::clickCollapse() {
    m_app.setNavigationCollapsed(!m_app.navigationCollapsed());
}

} // namespace sorvel::proto
