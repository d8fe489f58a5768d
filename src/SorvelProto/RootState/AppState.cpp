/*
 * Keeps the main window's root state and tells QML and C++ listeners what changed. A setter drops
 * a value equal to the held one, stores a new one, emits its signal and, in nearly all cases,
 * calls derive(), which recomputes the values that depend on several fields and signals only those
 * that differ. Changes in the library and the notes enter the same path through connections made
 * in the constructor. startUp() runs once the shared instance is reachable, and leaves slower work
 * to two coroutines begun after the first frame. An application-wide event filter finds the main
 * window by its title and reports its width.
 */
#include "RootState/AppState.h"

#include "Design/Cal.h"
#include "Journal/DefaultsMigration.h"
#include "Journal/Milestone.h"
#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Notes/NotesState.h"
#include "Recording/RecordingState.h"
#include "Services/Preferences.h"
#include "Services/CancellableWait.h"
#include "Services/ProtoAppVersion.h"
#include "Services/FirstFrame.h"
#include "Services/ShellHooks.h"
#include "SorvelStorage/Async/Detach.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QWindow>

namespace sorvel::proto {

namespace {

// The constructor reads these two keys and the matching setters write them; a changed string would
// leave the user's stored value behind.
const QString appStateCollapsedKey = QStringLiteral("sorvel.proto.navigationCollapsed");
const QString appStateFavouritesKey = QStringLiteral("sorvel.proto.favourites");
constexpr std::chrono::milliseconds appStateLookDelay{2000};

QDateTime appStateStartOfToday() {
    return Cal::today();
}

} // namespace

AppState::AppState(Library& library, NotesState& notes, RecordingState& recording, Clock clock,
                   QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_notes(notes)
    , m_recording(recording)
    , m_clock(std::move(clock))
    , m_navigationCollapsed(Preferences::flag(appStateCollapsedKey, false))
    , m_taskDay(appStateStartOfToday())
    , m_favouriteIDs(Preferences::integerSet(appStateFavouritesKey)) {
    // The signals in the braces must share one pointer type, or the list's type could not be
    // deduced.
    for (const auto signal :
         {&Library::recordedChanged, &Library::recordedReset, &Library::introductionHiddenChanged,
          &Library::transcriptRevisionChanged, &Library::audioRevisionChanged, &Library::demoRevisionChanged})
        connect(&m_library, signal, this, &AppState::libraryChanged);
    connect(&m_library, &Library::recordChanged, this, &AppState::libraryChanged);
    // Selecting a note goes straight to derive(): it can move the current record but does not
    // announce new rows, as libraryChanged() does.
    connect(&m_notes, &NotesState::selectedChanged, this, &AppState::derive);
    connect(&m_notes, &NotesState::notesChanged, this, &AppState::libraryChanged);
    connect(&m_notes, &NotesState::favouritePathsChanged, this, &AppState::libraryChanged);
    // Fills the cached derived values, so that the next derive() compares with real ones. What it
    // emits here reaches nobody, since nothing can be connected to this object yet.
    derive();
}

AppState::~AppState() {
    // The application object may already be gone when this state is destroyed.
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

AppState& AppState::shared() {
    // Set before the start-up runs, so that anything it starts which reads the root state finds it
    // instead of starting a second creation.
    static AppState* instance = nullptr;
    if (!instance) {
        // The pointer is assigned only after the constructor returns, so the constructor itself
        // must not reach shared(); startUp() may.
        instance = new AppState(Library::shared(), NotesState::shared(), RecordingState::shared());
        instance->startUp();
    }
    return *instance;
}

QObject* AppState::libraryObject() const {
    return &m_library;
}

AppState* AppState::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine could take ownership and delete an object that C++ code goes on
    // using.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void AppState::startUp() {
    const ShellHooks& hooks = ShellHooks::shared();
    Trace::launched();
    callHook(hooks.reportPreparationHistory);
    const ProtoAppVersion version = ProtoAppVersion::current();
    Milestone::hit(QStringLiteral("app.launched"),
                   {{QStringLiteral("version"), version.versionText()},
                    {QStringLiteral("build"), QString::number(version.build)}});
    Milestone::once(QStringLiteral("app.first_launch"));
    DefaultsMigration::runAtLaunch();
    callHook(hooks.sweepModelServers);
    watchWindowWidth();
    callHook(hooks.watchWidgetWindow);
    QPointer<AppState> self(this);
    callHook(hooks.morningBrief);
    // Polling starts only if the hook is set and reports the application as installed. The null
    // check keeps a second call from adding a second timer.
    if (!m_callWatch && hooks.callAppInstalled && hooks.callAppInstalled()) {
        m_callWatch = new QTimer(this);
        m_callWatch->setInterval(3000);
        // The hook is looked up at each tick, so one replaced later takes effect without
        // restarting the timer.
        connect(m_callWatch, &QTimer::timeout, this, [] { callHook(ShellHooks::shared().callWatchTick); });
        m_callWatch->start();
    }
    callHook(hooks.rehearseWidget);
    // The widget's own window and what the tasks start are not in the main window's first frame.
    FirstFrame::after(this, [self] {
        callHook(ShellHooks::shared().restoreWidget);
        async::detach(updatesTask(self), QStringLiteral("обновления: запуск"), self);
        async::detach(unfinishedTask(self), QStringLiteral("записи без расшифровки: поиск"), self);
    });
}

// The update windows come two seconds later, also when the wait is cut short.
QCoro::Task<> AppState::updatesTask(QPointer<AppState> self) {
    callHook(ShellHooks::shared().beginUpdates);
    // The clock is read through self before the first suspension, so self must be alive on entry.
    // The object may be destroyed during the wait, hence the check after co_await.
    auto wait = CancellableWait::start(self->m_clock, appStateLookDelay);
    auto waiting = CancellableWait::over(wait);
    co_await waiting;
    if (!self) co_return;
    callHook(ShellHooks::shared().lookUpdateWindows);
}

QCoro::Task<> AppState::unfinishedTask(QPointer<AppState> self) {
    callHook(ShellHooks::shared().returnBorrowedDemo);
    auto wait = CancellableWait::start(self->m_clock, appStateLookDelay);
    auto waiting = CancellableWait::over(wait);
    co_await waiting;
    if (!self) co_return;
    callHook(ShellHooks::shared().lookUnfinishedSessions);
}

void AppState::tap(const QString& sound) const {
    callHook(ShellHooks::shared().tapSound, sound);
}

void AppState::play(const QString& sound) const {
    callHook(ShellHooks::shared().playSound, sound);
}

// ---- Fields ----

#define SORVEL_ASSIGN(field, value, signal)                                                                  \
    do {                                                                                                     \
        if (field == value) return;                                                                          \
        field = value;                                                                                       \
        Q_EMIT signal();                                                                                     \
        derive();                                                                                            \
    } while (false)

void AppState::setRoute(Route route) {
    // The macro returns from the setter itself when the value is unchanged, so a statement after
    // it would be skipped then. The field's own signal goes out before derive(): a slot on
    // routeChanged sees the new route, but currentID may still be the old one.
    SORVEL_ASSIGN(m_route, route, routeChanged);
}

void AppState::setFilter(Filter filter) {
    if (m_filter == filter) return;
    m_filter = filter;
    Q_EMIT filterChanged();
    // The rows depend on the filter, so their signal must go out too; setQuery() does the same for
    // the search text.
    Q_EMIT itemsChanged();
    derive();
}

void AppState::setAddMode(AddMode mode) {
    SORVEL_ASSIGN(m_addMode, mode, addModeChanged);
}

void AppState::setSelected(int selected) {
    SORVEL_ASSIGN(m_selected, selected, selectedChanged);
}

void AppState::setFavouriteNoteSelected(bool selected) {
    SORVEL_ASSIGN(m_favouriteNoteSelected, selected, favouriteNoteSelectedChanged);
}

void AppState::setChat(std::optional<QString> chat) {
    SORVEL_ASSIGN(m_chat, chat, chatChanged);
}

void AppState::setTab(DetailTab tab) {
    SORVEL_ASSIGN(m_tab, tab, tabChanged);
}

void AppState::setThemeBarOpen(bool open) {
    SORVEL_ASSIGN(m_themeBarOpen, open, themeBarOpenChanged);
}

void AppState::setHotkeysOpen(bool open) {
    SORVEL_ASSIGN(m_hotkeysOpen, open, hotkeysOpenChanged);
}

void AppState::setNavigationCollapsed(bool collapsed) {
    if (m_navigationCollapsed == collapsed) return;
    m_navigationCollapsed = collapsed;
    // Saved before the signal, and only on a real change.
    Preferences::setFlag(appStateCollapsedKey, collapsed);
    Q_EMIT navigationCollapsedChanged();
    derive();
}

void AppState::setLaneHidden(bool hidden) {
    SORVEL_ASSIGN(m_laneHidden, hidden, laneHiddenChanged);
}

void AppState::setLanePeek(bool peek) {
    SORVEL_ASSIGN(m_lanePeek, peek, lanePeekChanged);
}

void AppState::setTaskDay(const QDateTime& day) {
    // The calendar's views compare the selection with starts of day: a moment of the day (a task
    // found by search) would match no ribbon block and seed the form with a time of day.
    const QDateTime start = day.isValid() ? Cal::startOfDay(day) : day;
    SORVEL_ASSIGN(m_taskDay, start, taskDayChanged);
}

void AppState::setCalendarMode(const QString& mode) {
    // Any other name is ignored and the current mode stays.
    if (mode != QLatin1String("stream") && mode != QLatin1String("grid")) return;
    SORVEL_ASSIGN(m_calendarMode, mode, calendarModeChanged);
}

void AppState::setSearchFocused(bool focused) {
    SORVEL_ASSIGN(m_searchFocused, focused, searchFocusedChanged);
}

void AppState::setQuery(const QString& query) {
    if (m_query == query) return;
    m_query = query;
    Q_EMIT queryChanged();
    Q_EMIT itemsChanged();
    derive();
}

void AppState::setAddInputFocusRequested(bool requested) {
    SORVEL_ASSIGN(m_addInputFocusRequested, requested, addInputFocusRequestedChanged);
}

void AppState::setLaneState(LaneState state, const QString& failure) {
    // A reason is kept only with the failed state, so leaving that state clears it. Failing with
    // "a" and then with "b" still counts as a change, because state and reason are compared
    // together.
    const QString reason = state == LaneState::failed ? failure : QString();
    if (m_laneState == state && m_laneFailure == reason) return;
    m_laneState = state;
    m_laneFailure = reason;
    Q_EMIT laneStateChanged();
}

void AppState::setFavouriteIDs(QSet<int> ids) {
    if (m_favouriteIDs == ids) return;
    m_favouriteIDs = std::move(ids);
    // Saves the member, since ids has been moved from by now.
    Preferences::setIntegerSet(appStateFavouritesKey, m_favouriteIDs);
    Q_EMIT favouriteIDsChanged();
    // Each row carries its favourite flag, so the rows change along with the set.
    Q_EMIT itemsChanged();
    derive();
}

void AppState::setAppPickerOpen(bool open) {
    SORVEL_ASSIGN(m_appPickerOpen, open, appPickerOpenChanged);
}

void AppState::setRenamingID(std::optional<int> id) {
    SORVEL_ASSIGN(m_renamingID, id, renamingIDChanged);
}

void AppState::setDeletingItem(std::optional<Item> item) {
    SORVEL_ASSIGN(m_deletingItem, item, deletingItemChanged);
}

void AppState::setPlaying(bool playing) {
    SORVEL_ASSIGN(m_playing, playing, playingChanged);
}

void AppState::setPosition(int position) {
    SORVEL_ASSIGN(m_position, position, positionChanged);
}

void AppState::setPlayProgress(double progress) {
    // The doubles are compared exactly, so even a tiny difference is announced.
    SORVEL_ASSIGN(m_playProgress, progress, playProgressChanged);
}

void AppState::setUndoNotice(std::optional<QString> notice) {
    SORVEL_ASSIGN(m_undoNotice, notice, undoNoticeChanged);
}

#undef SORVEL_ASSIGN

void AppState::setFilterName(const QString& filter) {
    // A name that matches no filter leaves the current one in place.
    if (const auto value = filterFromRawValue(filter)) setFilter(*value);
}

void AppState::setChatText(const QString& chat) {
    // QML has no optional here: an empty string stands for no chat, as chatText() returns it.
    setChat(chat.isEmpty() ? std::nullopt : std::optional<QString>(chat));
}

void AppState::setTabName(const QString& tab) {
    if (const auto value = detailTabFromRawValue(tab)) setTab(*value);
}

QString AppState::laneStateName() const {
    switch (m_laneState) {
    case LaneState::ready:
        return QStringLiteral("ready");
    case LaneState::firstLoad:
        return QStringLiteral("firstLoad");
    case LaneState::refreshing:
        return QStringLiteral("refreshing");
    case LaneState::failed:
        return QStringLiteral("failed");
    }
    // Reached only if the enum holds a value outside its named cases.
    return {};
}

void AppState::setRenamingValue(int id) {
    // Zero and negative ids mean that nothing is renamed, matching renamingValue(), which gives 0
    // for none.
    setRenamingID(id > 0 ? std::optional<int>(id) : std::nullopt);
}

QString AppState::currentKind() const {
    return m_current ? kindName(m_current->kind) : QString();
}

// Builds the whole list anew at each read, in the order of items(); a record without a hit gets an
// empty string.
QVariantList AppState::itemRows() const {
    QVariantList rows;
    for (const Item& item : items())
        rows.append(QVariantMap{
            {QStringLiteral("id"), item.id},
            {QStringLiteral("kind"), kindName(item.kind)},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("when"), item.when},
            {QStringLiteral("duration"), item.duration},
            {QStringLiteral("favourite"), isFavourite(item)},
            {QStringLiteral("hit"), hit(item).value_or(QString())},
        });
    return rows;
}

// ---- Derived values ----

void AppState::libraryChanged() {
    // Goes out before derive(), so a slot that reads currentID here still gets the record cached
    // earlier.
    Q_EMIT itemsChanged();
    derive();
}

// Each cache is written before its signal, so a slot that sets a field and re-enters derive()
// compares with the new value and does not repeat the signal. Later values are computed after
// earlier signals, and so include what those slots changed.
void AppState::derive() {
    const bool shown = laneShown();
    if (shown != m_laneShownNow) {
        m_laneShownNow = shown;
        Q_EMIT laneShownChanged();
    }
    const bool favouriteNote = currentFavouriteNote().has_value();
    const std::optional<Item> now = current();
    // The record and the note flag share one signal. Moving between two favourite notes keeps the
    // flag true, so with an unchanged record nothing is emitted.
    if (now != m_current || favouriteNote != m_hasCurrentFavouriteNote) {
        m_current = now;
        m_hasCurrentFavouriteNote = favouriteNote;
        Q_EMIT currentChanged();
    }
    const std::optional<PlaybackTarget> target = playbackTarget();
    if (target != m_playbackTarget) {
        m_playbackTarget = target;
        Q_EMIT playbackTargetChanged();
    }
}

// ---- Window width watch ----

void AppState::watchWindowWidth() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    // The filter catches windows shown from now on; the loop below covers those that already
    // exist.
    application->installEventFilter(this);
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->title() == QLatin1String("SORVEL")) watchWindow(window);
}

void AppState::watchWindow(QWindow* window) {
    // A window can be shown many times; without this check each Show would add another pair of
    // connections. A destroyed window's entry turns null, so a new window at the same address is
    // not mistaken for it.
    for (const QPointer<QWindow>& watched : std::as_const(m_watchedWindows))
        if (watched == window) return;
    m_watchedWindows.append(window);
    QPointer<QWindow> guarded(window);
    const auto report = [this, guarded] {
        // The title is tested again at each report, since it can change after the window was first
        // watched.
        if (guarded && guarded->title() == QLatin1String("SORVEL")) windowWidthChanged(guarded->width());
    };
    connect(window, &QWindow::widthChanged, this, report);
    // Activation repeats the report even when the width has not changed.
    connect(window, &QWindow::activeChanged, this, [guarded, report] {
        if (guarded && guarded->isActive()) report();
    });
    // The window already has a width, and widthChanged would stay silent until the next resize.
    report();
}

bool AppState::eventFilter(QObject* watched, QEvent* event) {
    // This sees the events of every object in the application's main thread, so the cheap type
    // test comes first. isWindowType() makes the static_cast valid. A window shown under another
    // title is not picked up until a later Show.
    if (event->type() == QEvent::Show && watched->isWindowType()) {
        auto* window = static_cast<QWindow*>(watched);
        if (window->title() == QLatin1String("SORVEL")) watchWindow(window);
    }
    // False lets the event go on to its receiver; true would swallow it.
    return false;
}

} // namespace sorvel::proto
