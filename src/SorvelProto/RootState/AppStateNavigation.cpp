/*
 * Moves between screens, decides which items the lane lists and which one is shown, and folds the
 * lane when the window gets narrow. visitLane is the one filter and search pass behind items,
 * current and count. What is shown is worked out on demand from route, filter, query and
 * selection: currentFavouriteNote has the first say, and current gives a record when no note holds
 * the page. step, startRename and openTab build on that answer. The width code keeps a flag of its
 * own, so that it reopens a lane it folded itself and leaves one hidden by hand alone.
 */
#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Library/ProtoData.h"
#include "Notes/NotesState.h"
#include "Recording/RecordingState.h"
#include "RootState/AppState.h"
#include "Services/CancellableWait.h"
#include "RootState/LaneRules.h"
#include "Services/ShellHooks.h"
#include "SorvelStorage/Async/Detach.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace sorvel::proto {

namespace {

// The interface sounds the lane and the selection play.
const QString laneSelectSound = QStringLiteral("swipe_right");
const QString laneMarkSound = QStringLiteral("tap_chirp");
const QString lanePauseSound = QStringLiteral("tap_click");
const QString laneScrollDownSound = QStringLiteral("timeline_scroll_down");
const QString laneTabSound = QStringLiteral("swipe_left");

// Finds the window by its title among the top-level ones; with null, widenForLane does nothing.
QWindow* sorvelWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->title() == QLatin1String("SORVEL")) return window;
    return nullptr;
}

} // namespace

void AppState::show(const QString& route) {
    if (const auto value = routeNamed(route)) show(*value);
}

void AppState::show(Route route) {
    Trace::write(Trace::Kind::screen, QStringLiteral("переход → ") + caseName(route));
    setRoute(route);
    // The library shows the lane anyway, so a leftover peek is dropped there. On the add page the
    // mode follows the recorder, so coming back during a recording does not show the idle form.
    if (route == Route::library) setLanePeek(false);
    if (route == Route::add) setAddMode(m_recording.isRecording() ? AddMode::recording : AddMode::idle);
}

void AppState::openItem(int id, const QString& filter) {
    if (const auto value = filterFromRawValue(filter)) openItem(id, *value);
}

// Query and note selection are cleared so that an old search cannot hide the item and a favourite
// note cannot take its place. Playback is loaded last, as playbackTarget reads the route, filter
// and selection set above.
void AppState::openItem(int id, Filter filter) {
    setFilter(filter);
    setQuery(QString());
    setSearchFocused(false);
    setFavouriteNoteSelected(false);
    setSelected(id);
    show(Route::library);
    loadPlayback(playbackTarget());
}

QList<Item> AppState::items(Filter matching) const {
    QList<Item> kept;
    visitLane(matching, false, [&](const Item& item) {
        kept.append(item);
        return true;
    });
    return kept;
}

// A skipped item returns true to keep the walk going; the visitor returns false to end it. With
// searched set, an item stays when its title contains the text in any letter case or its
// transcript has a hit. An empty search text keeps whatever passes the filter.
void AppState::visitLane(Filter matching, bool searched, const std::function<bool(const Item&)>& visit) const {
    const QString text = searched ? LaneRules::searchText(m_query) : QString();
    m_library.visitItems([&](const Item& item) {
        if (!LaneRules::keeps(item, matching, m_favouriteIDs)) return true;
        if (!text.isEmpty() && !item.title.contains(text, Qt::CaseInsensitive) &&
            !ProtoData::transcriptHits(item, text, m_library))
            return true;
        return visit(item);
    });
}

QList<Item> AppState::items() const {
    QList<Item> found;
    visitLane(m_filter, true, [&](const Item& item) {
        found.append(item);
        return true;
    });
    return found;
}

std::optional<QString> AppState::hit(const Item& item) const {
    const QString text = LaneRules::searchText(m_query);
    // A title match explains itself, so the transcript is asked only when the title does not
    // contain the text.
    if (text.isEmpty() || item.title.contains(text, Qt::CaseInsensitive)) return std::nullopt;
    return ProtoData::transcriptHits(item, text, m_library);
}

QList<NoteNode> AppState::favouriteNotes() const {
    if (m_filter != Filter::favourites) return {};
    return m_notes.favourites(m_query);
}

std::optional<NoteNode> AppState::currentFavouriteNote() const {
    if (m_route != Route::library || m_filter != Filter::favourites) return std::nullopt;
    // Without an explicit choice of a note, records come first: one visited record is enough to
    // know that, so the visitor stops at once.
    if (!m_favouriteNoteSelected) {
        bool recordShown = false;
        visitLane(m_filter, true, [&](const Item&) {
            recordShown = true;
            return false;
        });
        if (recordShown) return std::nullopt;
    }
    const QList<NoteNode> notes = favouriteNotes();
    if (notes.isEmpty()) return std::nullopt;
    for (const NoteNode& note : notes)
        if (m_notes.selected() == note.url) return note;
    // The selected note may have dropped out of the filter or search; the first one listed stands
    // in for it.
    return notes.first();
}

std::optional<Item> AppState::current() const {
    if (currentFavouriteNote()) return std::nullopt;
    // As LaneRules::current over items().
    const Item* first = nullptr;
    // Both pointers are read after the walk, so they rely on visitItems passing items that outlive
    // it. The walk ends at the selected item; if the lane does not list it, the first item is
    // shown instead.
    const Item* selected = nullptr;
    visitLane(m_filter, true, [&](const Item& item) {
        if (!first) first = &item;
        if (item.id == m_selected) selected = &item;
        return !selected;
    });
    if (selected) return *selected;
    if (first) return *first;
    return std::nullopt;
}

void AppState::step(int delta) {
    const QList<Item> visible = items();
    const QList<NoteNode> notes = favouriteNotes();
    // Stays empty when no favourite note is shown or the list does not hold it.
    std::optional<qsizetype> currentNote;
    if (const auto note = currentFavouriteNote())
        if (const qsizetype k = notes.indexOf(*note); k >= 0) currentNote = k;
    const LaneRules::Step step = LaneRules::step(visible, notes.size(), m_selected, currentNote, delta);
    // The index counts within the list the target names. A record goes through openItem, which
    // also clears the search; a note leaves filter and query as they are.
    switch (step.target) {
    case LaneRules::Step::Target::none:
        return;
    case LaneRules::Step::Target::record:
        openItem(visible[step.index].id, m_filter);
        break;
    case LaneRules::Step::Target::note:
        setRoute(Route::library);
        setFavouriteNoteSelected(true);
        m_notes.open(notes[step.index].url);
        break;
    }
    if (step.sound) tap(laneSelectSound);
}

bool AppState::isFavourite(const Item& item) const {
    return LaneRules::isFavourite(item, m_favouriteIDs);
}

bool AppState::isFavourite(int id) const {
    const auto item = m_library.item(id);
    // An id the library does not hold is judged by the stored marks alone.
    return item ? isFavourite(*item) : m_favouriteIDs.contains(id);
}

void AppState::toggleFavourite(const Item& item) {
    // Each state on the way is stored, as the marks change one at a time.
    for (QSet<int>& marks : LaneRules::toggled(item, m_favouriteIDs))
        setFavouriteIDs(std::move(marks));
    tap(laneMarkSound);
}

void AppState::toggleFavourite(int id) {
    for (const Item& item : m_library.items())
        if (item.id == id) return toggleFavourite(item);
}

bool AppState::laneShown() const {
    return m_route == Route::library || !m_laneHidden || m_lanePeek;
}

void AppState::toggleLane() {
    if (m_route == Route::library) return;
    setLaneHidden(!m_laneHidden);
    setLanePeek(false);
    // A choice by hand takes over from the width rule: with the flag down, widening the window
    // does not bring back a lane the user hid.
    m_laneHiddenByWidth = false;
    tap(m_laneHidden ? lanePauseSound : laneScrollDownSound);
}

void AppState::restoreLane() {
    setLaneHidden(false);
    setLanePeek(false);
    m_laneHiddenByWidth = false;
    widenForLane();
    tap(laneScrollDownSound);
}

// The lane's refresh only animates: nothing is fetched.
void AppState::reloadLane(bool firstTime) {
    setLaneState(LaneState::refreshing);
    // The earlier wait is cancelled so that its settleLane returns early and does not mark the
    // lane ready while this refresh still runs.
    if (m_laneWait) m_laneWait->cancel();
    m_laneWait = CancellableWait::start(m_clock, std::chrono::milliseconds(firstTime ? 1600 : 900));
    async::detach(settleLane(QPointer<AppState>(this), m_laneWait), QStringLiteral("лента: обновление"),
                  this);
}

QCoro::Task<> AppState::settleLane(QPointer<AppState> self, std::shared_ptr<CancellableWait> wait) {
    auto waiting = CancellableWait::over(wait);
    const bool cancelled = co_await waiting;
    if (cancelled || !self) co_return;
    self->setLaneState(LaneState::ready);
}

void AppState::focusSearch() {
    setRoute(Route::library);
    setLaneHidden(false);
    setLanePeek(false);
    setSearchFocused(true);
}

void AppState::focusAddInput() {
    setHotkeysOpen(false);
    show(Route::add);
    // Set after show, which would pick the recording mode while a recording runs.
    setAddMode(AddMode::idle);
    setSearchFocused(false);
    setAddInputFocusRequested(true);
}

void AppState::newNote() {
    setFilter(Filter::notes);
    setRoute(Route::library);
    m_notes.createNote();
}

void AppState::startRename() {
    const std::optional<Item> shown = current();
    if (m_route != Route::library || !shown) return;
    // The record shown: the selection may lie outside the lane, and then another record is shown.
    setRenamingID(shown->id);
    tap(laneTabSound);
}

void AppState::openTab(const QString& tab) {
    const auto value = detailTabFromRawValue(tab);
    if (!value || m_route != Route::library || !current()) return;
    setTab(*value);
    tap(laneTabSound);
}

void AppState::refreshAfterDemoSwitch() {
    m_library.raiseDemoRevision();
    // current falls back to the first listed record, so it is empty only when the lane has no
    // record or a favourite note holds the page.
    if (!current()) {
        const QList<Item> visible = items();
        setSelected(visible.isEmpty() ? 0 : visible.first().id);
    }
    tap(laneTabSound);
}

int AppState::openTaskCount() const {
    const auto& hook = ShellHooks::shared().openTaskCount;
    return hook ? hook() : 0;
}

int AppState::filterCount(const QString& filter) const {
    const auto value = filterFromRawValue(filter);
    return value ? count(*value) : 0;
}

// Counts without the search, so typing a query does not change the number. Favourites add up
// records and notes: 3 kept records and 2 favourite notes give 5.
int AppState::count(Filter filter) const {
    if (filter == Filter::notes) return m_notes.total();
    int kept = 0;
    visitLane(filter, false, [&](const Item&) {
        ++kept;
        return true;
    });
    return filter == Filter::favourites ? kept + int(m_notes.favourites().size()) : kept;
}

// A collapsed navigation lowers the threshold by 80.
int AppState::widthThreshold(bool navigationCollapsed) {
    return navigationCollapsed ? 1144 : 1224;
}

// Acts only when the width crosses the threshold, so resizing on one side of it leaves the lane
// alone. With the navigation open, going from 1300 to 1200 folds a visible lane and raises the
// flag, and going back to 1230 unfolds it. A lane already hidden on the way down gets no flag and
// stays hidden.
void AppState::windowWidthChanged(double width) {
    const bool wide = width >= widthThreshold(m_navigationCollapsed);
    if (wide == m_windowWasWide) return;
    const QString shown = QString::number(qint64(width));
    if (wide) {
        if (m_laneHiddenByWidth) {
            setLaneHidden(false);
            m_laneHiddenByWidth = false;
            Trace::write(Trace::Kind::state,
                         QStringLiteral("окно снова широкое (%1) - лента вернулась").arg(shown));
        }
    } else if (!m_laneHidden) {
        setLaneHidden(true);
        setLanePeek(false);
        m_laneHiddenByWidth = true;
        Trace::write(Trace::Kind::state, QStringLiteral("окно узкое (%1) - лента свёрнута").arg(shown));
    }
    m_windowWasWide = wide;
}

// Leaves at least 40 of the screen's width free: a visible width of 1920 gives the full threshold
// of 1224, one of 1240 gives 1200.
int AppState::widenedWidth(int threshold, int visibleWidth) {
    return std::min(threshold, visibleWidth - 40);
}

void AppState::widenForLane() {
    QWindow* window = sorvelWindow();
    if (!window) return;
    const int threshold = widthThreshold(m_navigationCollapsed);
    if (window->width() >= threshold) return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect visible = screen->availableGeometry();
    const int width = widenedWidth(threshold, visible.width());
    QRect frame = window->geometry();
    int left = frame.x();
    // QRect::right() is the last column inside, hence the + 1. On a screen from 0 to 1919, a
    // window at 900 widened to 1224 would end at 2124, so it moves to 1920 - 1224 = 696. The max
    // keeps it from passing the left edge.
    if (left + width > visible.right() + 1) left = std::max(visible.right() + 1 - width, visible.left());
    window->setGeometry(left, frame.y(), width, frame.height());
    Trace::write(Trace::Kind::state,
                 QStringLiteral("лента вернулась на узком окне - окно расширено до %1").arg(width));
}

} // namespace sorvel::proto
