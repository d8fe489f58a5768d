#include "Shell/RootLayout.h"

#include "Notices/NoticeCenter.h"
#include "Search/SearchState.h"
#include "RootState/AppState.h"
#include "Services/ShellHooks.h"

#include <QQuickItem>

namespace sorvel::proto {

QString RootLayout::sectionKey(Route route, Filter filter) {
    return caseName(route) + QLatin1Char('-') + caseName(filter);
}

int RootLayout::sectionRank(Route route, Filter filter) {
    switch (route) {
    case Route::add:
        return 0;
    case Route::library:
        return 1 + int(filter);
    case Route::tasks:
        return 10;
    case Route::chats:
        return 11;
    case Route::settings:
        return 12;
    case Route::admin:
        return 13;
    }
    return 0;
}

RootLayout::LaneView RootLayout::laneView(Route route, Filter filter, bool laneShown) {
    if (route == Route::add || !laneShown) return LaneView::none;
    switch (route) {
    case Route::library:
        return filter == Filter::notes ? LaneView::notesTree : LaneView::laneColumn;
    case Route::tasks:
        return LaneView::monthPanel;
    case Route::chats:
        return LaneView::chatList;
    case Route::settings:
        return LaneView::settingsColumn;
    case Route::admin:
        return LaneView::adminColumn;
    case Route::add:
        break;
    }
    return LaneView::none;
}

RootLayout::DetailView RootLayout::detailView(Route route, Filter filter, AddMode mode, bool favouriteNote,
                                              bool current) {
    switch (route) {
    case Route::add:
        switch (mode) {
        case AddMode::idle:
            return DetailView::add;
        case AddMode::recording:
            return DetailView::recording;
        case AddMode::processing:
            return DetailView::processing;
        }
        break;
    case Route::library:
        if (filter == Filter::notes) return DetailView::noteEditor;
        if (favouriteNote) return DetailView::favouriteNote;
        return current ? DetailView::detail : DetailView::empty;
    case Route::tasks:
        return DetailView::calendar;
    case Route::chats:
        return DetailView::chat;
    case Route::settings:
        return DetailView::settings;
    case Route::admin:
        return DetailView::admin;
    }
    return DetailView::add;
}

bool RootLayout::spineShown(Route route, bool laneHidden) {
    return route != Route::add && route != Route::library && laneHidden;
}

std::optional<RootLayout::KeyAction> RootLayout::keyAction(int key, bool editingText, bool currentIsRecording,
                                                           Route route) {
    if (editingText) return std::nullopt;
    if (key == Qt::Key_Space) return KeyAction::togglePlay;
    if (key != Qt::Key_Left && key != Qt::Key_Right) return std::nullopt;
    if (!currentIsRecording || route != Route::library) return std::nullopt;
    return key == Qt::Key_Left ? KeyAction::seekBack : KeyAction::seekForward;
}

bool RootLayout::isEditableText(const QObject* item) {
    if (!item || !(item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))) return false;
    // A field that is hidden or disabled takes no typing, though it may still hold the focus.
    const auto* field = static_cast<const QQuickItem*>(item);
    if (!field->isVisible() || !field->isEnabled()) return false;
    return !item->property("readOnly").toBool();
}

QString RootLayout::viewName(LaneView view) {
    switch (view) {
    case LaneView::none:
        return {};
    case LaneView::laneColumn:
        return QStringLiteral("laneColumn");
    case LaneView::notesTree:
        return QStringLiteral("notesTree");
    case LaneView::monthPanel:
        return QStringLiteral("monthPanel");
    case LaneView::chatList:
        return QStringLiteral("chatList");
    case LaneView::settingsColumn:
        return QStringLiteral("settingsColumn");
    case LaneView::adminColumn:
        return QStringLiteral("adminColumn");
    }
    return {};
}

QString RootLayout::viewName(DetailView view) {
    static const char* const names[] = {"add",           "recording", "processing", "noteEditor",
                                        "favouriteNote", "detail",    "empty",      "calendar",
                                        "chat",          "settings",  "admin"};
    return QString::fromLatin1(names[int(view)]);
}

RootLayout::RootLayout(QObject* parent)
    : RootLayout(AppState::shared(), NoticeCenter::shared(), SearchState::shared(), parent) {}

RootLayout::RootLayout(AppState& app, NoticeCenter& notices, SearchState& search, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_notices(notices)
    , m_search(search) {
    m_peek.setSingleShot(true);
    m_peek.setTimerType(Qt::PreciseTimer);
    connect(&m_peek, &QTimer::timeout, this, [this] {
        if (m_app.lanePeek() == m_peekHovering) return;
        m_app.setLanePeek(m_peekHovering);
        if (m_peekHovering) callHook(ShellHooks::shared().tapSound, QStringLiteral("timeline_day_open"));
    });
    m_key = sectionKey();
    m_rank = sectionRank();
    // The section moves first: a slide's leaving page keeps what it showed when the new layout
    // follows.
    connect(&m_app, &AppState::routeChanged, this, &RootLayout::sectionMaybeChanged);
    connect(&m_app, &AppState::filterChanged, this, &RootLayout::sectionMaybeChanged);
    for (const auto signal :
         {&AppState::routeChanged, &AppState::filterChanged, &AppState::addModeChanged,
          &AppState::laneShownChanged, &AppState::laneHiddenChanged, &AppState::currentChanged})
        connect(&m_app, signal, this, &RootLayout::layoutChanged);
    connect(&m_app, &AppState::routeChanged, this, &RootLayout::routeChanged);
    connect(&m_app, &AppState::addModeChanged, this, [this] { m_app.setHotkeysOpen(false); });
    connect(&m_app, &AppState::playbackTargetChanged, this, [this] { m_app.loadPlayback(); });
    connect(&m_app, &AppState::themeBarOpenChanged, this, &RootLayout::popoversChanged);
    connect(&m_notices, &NoticeCenter::openChanged, this, &RootLayout::popoversChanged);
    connect(&m_search, &SearchState::openChanged, this, &RootLayout::popoversChanged);
}

// The work area leaves the screen with the root.
RootLayout::~RootLayout() {
    m_app.setHotkeysOpen(false);
}

void RootLayout::componentComplete() {
    m_app.loadPlayback();
}

QString RootLayout::sectionKey() const {
    return sectionKey(m_app.route(), m_app.filter());
}

int RootLayout::sectionRank() const {
    return sectionRank(m_app.route(), m_app.filter());
}

QString RootLayout::laneViewName() const {
    return viewName(laneView(m_app.route(), m_app.filter(), m_app.laneShown()));
}

QString RootLayout::detailViewName() const {
    return viewName(detailView(m_app.route(), m_app.filter(), m_app.addMode(),
                               m_app.hasCurrentFavouriteNote(), m_app.current().has_value()));
}

bool RootLayout::spineShown() const {
    return spineShown(m_app.route(), m_app.laneHidden());
}

bool RootLayout::popoversOpen() const {
    return m_notices.open() || m_app.themeBarOpen() || m_search.open();
}

void RootLayout::closePopovers() {
    m_notices.setOpen(false);
    m_app.setThemeBarOpen(false);
    m_search.setOpen(false);
}

void RootLayout::palette() {
    m_notices.setOpen(false);
    m_app.setThemeBarOpen(!m_app.themeBarOpen());
    callHook(ShellHooks::shared().playSound, QStringLiteral("themes_float"));
}

void RootLayout::dismissUndoNotice() {
    m_app.dismissNotice();
}

void RootLayout::hoverSpine(bool hovering) {
    m_peekHovering = hovering;
    m_peek.start(hovering ? 180 : 340);
}

void RootLayout::hoverLane(bool hovering) {
    if (m_app.route() != Route::library && m_app.laneHidden()) hoverSpine(hovering);
}

void RootLayout::openProcessed() {
    const auto& produced = ShellHooks::shared().producedItem;
    if (const std::optional<int> item = produced ? produced() : std::nullopt) {
        m_app.openItem(*item, Filter::all);
        return;
    }
    m_app.setFilter(Filter::all);
    m_app.show(Route::library);
}

bool RootLayout::handleKey(int key, QObject* focusItem) {
    const std::optional<Item> current = m_app.current();
    const auto action = keyAction(key, isEditableText(focusItem),
                                  current && current->kind == ItemKind::recording, m_app.route());
    if (!action) return false;
    switch (*action) {
    case KeyAction::togglePlay:
        m_app.togglePlay();
        break;
    case KeyAction::seekBack:
        m_app.seek(-5);
        break;
    case KeyAction::seekForward:
        m_app.seek(5);
        break;
    }
    return true;
}

QString RootLayout::filterLabel(const QString& filter) const {
    const auto value = filterFromRawValue(filter);
    return value ? label(*value) : QString();
}

QString RootLayout::filterTooltip(const QString& filter) const {
    const auto value = filterFromRawValue(filter);
    return value ? tooltip(*value) : QString();
}

QString RootLayout::routeLabel(const QString& route) const {
    const auto value = routeNamed(route);
    return value ? label(*value) : QString();
}

QString RootLayout::routeTooltip(const QString& route) const {
    const auto value = routeNamed(route);
    return value ? tooltip(*value) : QString();
}

void RootLayout::routeChanged() {
    m_notices.setOpen(false);
    m_app.dismissNotice();
}

void RootLayout::sectionMaybeChanged() {
    const QString key = sectionKey();
    const int rank = sectionRank();
    if (key == m_key && rank == m_rank) return;
    if (rank != m_rank) m_goingDown = rank >= m_rank;
    const bool keyChanged = key != m_key;
    m_key = key;
    m_rank = rank;
    Q_EMIT sectionChanged();
    if (keyChanged) m_app.setHotkeysOpen(false);
}

} // namespace sorvel::proto
