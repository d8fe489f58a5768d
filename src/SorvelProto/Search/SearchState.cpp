/*
 * Runs the global search behind the popup: a change of the query starts a short wait, after which
 * compute asks records, notes, tasks, chats and settings in turn and the findings replace the old
 * results. Each finding carries its own action, which openResult runs before closing the popup. A
 * serial number ties a wait to the query it was started for, so a search that has been overtaken
 * ends without touching the results. Rows, counts and texts are derived on demand from the query
 * and the results.
 */
#include "Search/SearchState.h"

#include "Design/DateName.h"
#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Notes/NotesState.h"
#include "Playback/Sound.h"
#include "Search/SearchPopupRules.h"
#include "Search/SearchSources.h"
#include "Library/SearchText.h"
#include "RootState/AppState.h"
#include "Services/CancellableWait.h"
#include "Services/ShellHooks.h"
#include "SorvelStorage/Async/Detach.h"

#include <QJSEngine>
#include <QVariantMap>
#include <chrono>

namespace sorvel::proto {

namespace {

// The query must rest this long before it is searched; each further change starts the wait again.
constexpr std::chrono::milliseconds settleTime{180};

// "14 декабря" as "14 Декабря": each word's first letter up, the rest down.
QString wordsCapitalized(const QString& text) {
    QString result = text.toLower();
    bool start = true;
    for (QChar& c : result) {
        if (start && c.isLetter()) c = c.toUpper();
        // Only white space starts a new word. In "14 декабря" the digit ends the first start, the
        // space opens the next, and "д" is raised; a letter after a hyphen stays small.
        start = c.isSpace();
    }
    return result;
}

} // namespace

SearchState& SearchState::shared() {
    // Created on first use and not deleted, so the references to the three shared states are held
    // until the program ends.
    static SearchState* instance = new SearchState(Library::shared(), NotesState::shared(), AppState::shared());
    return *instance;
}

SearchState* SearchState::create(QQmlEngine*, QJSEngine*) {
    // The engine would otherwise be free to delete an object that C++ code still reaches through
    // shared().
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

SearchState::SearchState(Library& library, NotesState& notes, AppState& app, Clock clock, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_notes(notes)
    , m_app(app)
    , m_clock(std::move(clock)) {}

SearchState::~SearchState() {
    if (m_searchTask) m_searchTask->cancel();
}

void SearchState::setOpen(bool open) {
    if (m_open == open) return;
    m_open = open;
    Q_EMIT openChanged();
}

void SearchState::setQuery(const QString& query) {
    if (m_query == query) return;
    m_query = query;
    Q_EMIT queryChanged();
    // The view depends on the query as well as on the results, so it is announced here even if the
    // results stay as they are.
    Q_EMIT viewChanged();
    schedule();
}

void SearchState::setSelection(int selection) {
    if (m_selection == selection) return;
    m_selection = selection;
    Q_EMIT selectionChanged();
}

void SearchState::setResults(QList<Found> results) {
    // Going from empty to empty is silent; any other replacement is announced without comparing
    // the lists.
    if (results.isEmpty() && m_results.isEmpty()) return;
    m_results = std::move(results);
    Q_EMIT resultsChanged();
    Q_EMIT viewChanged();
}

void SearchState::schedule() {
    if (m_searchTask) m_searchTask->cancel();
    // Raised before the length check, so a query that has become too short also overtakes a search
    // still waiting.
    const quint64 serial = ++m_searchSerial;
    const QString trimmed = SearchText::trimmed(m_query);
    // Counted without the surrounding blanks: "a" between spaces is one character and clears the
    // results at once. A longer query leaves the former results standing until its own search is
    // done.
    if (SearchText::graphemes(trimmed) < 2) {
        setResults({});
        return;
    }
    m_searchTask = CancellableWait::start(m_clock, settleTime);
    // The coroutine takes its arguments by value because it outlives this call; the QPointer lets
    // it notice that the state has been destroyed.
    async::detach(settle(QPointer<SearchState>(this), serial, trimmed, m_searchTask), QStringLiteral("поиск"),
                  this);
}

QCoro::Task<> SearchState::settle(QPointer<SearchState> self, quint64 serial, QString query,
                                  std::shared_ptr<CancellableWait> wait) {
    // A cancelled wait goes on to the check like a finished one: the serial decides.
    auto waiting = CancellableWait::over(wait);
    co_await waiting;
    // self is tested first, since the object may have gone during the wait. If "ab" started serial
    // 1 and "abc" serial 2, the first coroutine finds 2 here and leaves.
    if (!self || wait->cancelled() || self->m_searchSerial != serial) co_return;
    const auto started = std::chrono::steady_clock::now();
    QList<Found> found = self->compute(query);
    // Checked again so that results are dropped if the query moved on while they were being
    // computed.
    if (self->m_searchSerial != serial) co_return;
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    // Taken before the list is moved away, for the trace below.
    const qsizetype number = found.size();
    self->setResults(std::move(found));
    Trace::write(Trace::Kind::state, QStringLiteral("поиск «") + query + QStringLiteral("»: ") +
                                         QString::number(number) + QStringLiteral(" находок за ") +
                                         QString::number(took) + QStringLiteral(" мс"));
}

void SearchState::show() {
    setOpen(true);
    setSelection(0);
}

void SearchState::close() {
    setOpen(false);
    if (m_searchTask) m_searchTask->cancel();
    // Makes a coroutine that is already past its wait stale, which cancelling alone would not do.
    ++m_searchSerial;
    setResults({});
    // A query that was not empty passes through schedule once more, which starts no wait for an
    // empty text.
    setQuery(QString());
}

void SearchState::step(int offset) {
    if (m_results.isEmpty()) return;
    // The selection stops at the last listed row, so Return never opens a result nobody sees.
    const int last = SearchPopupRules::shownRows(int(m_results.size())) - 1;
    // With 20 results the last index is 7, so a step down from row 7 stays there, and a step up
    // from row 0 stays at 0.
    setSelection(std::clamp(m_selection + offset, 0, last));
}

void SearchState::openSelected() {
    // The selection is kept apart from the results and can point past a shorter list; then nothing
    // opens.
    if (m_selection < 0 || m_selection >= m_results.size()) return;
    openResult(m_results[m_selection]);
}

void SearchState::openRow(int index) {
    if (index < 0 || index >= SearchPopupRules::shownRows(int(m_results.size()))) return;
    openResult(m_results[index]);
}

void SearchState::openResult(const Found& found) {
    // The result's action may change what the search holds; it runs on its own copy.
    const Found chosen = found;
    // The action runs while the popup's state is still in place; close comes last and clears the
    // query and results.
    if (chosen.open) chosen.open();
    callHook(ShellHooks::shared().tapSound, Sound::select.rawValue());
    close();
}

QVariantList SearchState::rows() const {
    QVariantList rows;
    // The same cap as in step and openRow, so a row's index here is also its index in m_results.
    const int shown = SearchPopupRules::shownRows(int(m_results.size()));
    for (int i = 0; i < shown; ++i) {
        const Found& found = m_results[i];
        rows.append(QVariantMap{{QStringLiteral("id"), found.id},
                                {QStringLiteral("title"), found.title},
                                {QStringLiteral("context"), found.context},
                                {QStringLiteral("symbol"), SearchPopupRules::symbol(found.kind)},
                                {QStringLiteral("label"), SearchPopupRules::label(found.kind)}});
    }
    return rows;
}

QString SearchState::body() const {
    // Receives the full number of results, not the capped one; only whether it is above zero
    // matters.
    switch (SearchPopupRules::body(m_query, int(m_results.size()))) {
    case SearchPopupRules::Body::rows: return QStringLiteral("rows");
    case SearchPopupRules::Body::empty: return QStringLiteral("empty");
    case SearchPopupRules::Body::none: break;
    }
    return QStringLiteral("none");
}

bool SearchState::countShown() const {
    return SearchPopupRules::showsCount(m_query);
}

QString SearchState::emptyTitle() const {
    return SearchPopupRules::emptyTitle();
}

QString SearchState::emptyText() const {
    return SearchPopupRules::emptyText(m_query);
}

double SearchState::rowTint(bool active, bool hovering) const {
    return SearchPopupRules::rowTint(active, hovering);
}

bool SearchState::accentSymbol(bool active) const {
    return SearchPopupRules::accentSymbol(active);
}

// ---- The search ----

QList<Found> SearchState::compute(const QString& query) {
    QList<Found> found;
    // Tasks, chats and settings are compared against this one key, while records and notes get the
    // query itself and prepare it their own way. The order of the calls is the order of the
    // results.
    const QByteArray key = SearchText::keyUtf8(query);
    if (key.isEmpty()) return found;
    addRecords(query, found);
    addNotes(query, found);
    addTasks(key, found);
    addChats(key, found);
    addSettings(key, found);
    return found;
}

void SearchState::addRecords(const QString& query, QList<Found>& into) {
    AppState* app = &m_app;
    const std::vector<RecordTexts::Hit> hits = m_records.search(m_library, RecordTexts::query(query));
    into.reserve(into.size() + qsizetype(hits.size()));
    const QDateTime now = QDateTime::currentDateTime();
    for (const RecordTexts::Hit& hit : hits) {
        const Item& item = *hit.item;
        // The action keeps the id rather than the item, because a hit's pointer is valid only
        // while the library is unchanged and the row may be opened later.
        const int id = item.id;
        // The context is the matching transcript line; a record found by its title alone shows its
        // date and time text instead.
        into.append({QStringLiteral("item-") + QString::number(id), kindOf(item.kind), item.title,
                     hit.line ? *hit.line : DateName::human(item.date, now) + QStringLiteral(" · ") + item.when,
                     [app, id] { app->openItem(id, Filter::all); }});
    }
}

void SearchState::addNotes(const QString& query, QList<Found>& into) {
    AppState* app = &m_app;
    NotesState* notes = &m_notes;
    const QList<NotesState::Hit> hits = m_notes.searchable(query);
    for (const NotesState::Hit& hit : hits) {
        const QString url = hit.url;
        into.append({QStringLiteral("note-") + url, FoundKind::note, hit.name, hit.hit, [app, notes, url] {
                         // The filter is set before the library is shown and the note opened, and
                         // is left alone when it is already on notes.
                         if (app->filter() != Filter::notes) app->setFilter(Filter::notes);
                         app->show(Route::library);
                         notes->open(url);
                     }});
    }
}

void SearchState::addTasks(const QByteArray& key, QList<Found>& into) {
    AppState* app = &m_app;
    const QList<SearchTask> tasks = SearchSources::shared().taskList();
    for (const SearchTask& task : tasks) {
        // Only the title is searched; the owner appears in the context but does not make a task
        // match.
        if (!SearchText::containsKey(SearchText::keyUtf8(task.title), key)) continue;
        const QDateTime day = task.day;
        into.append({QStringLiteral("task-") + QString::number(task.id), FoundKind::task, task.title,
                     wordsCapitalized(DateName::format(day, QStringLiteral("d MMMM"))) + QStringLiteral(" · ") +
                         task.owner,
                     [app, day] {
                         app->show(Route::tasks);
                         // The captured day takes the calendar to the task's date, after the
                         // section has been shown.
                         app->setTaskDay(day);
                     }});
    }
}

void SearchState::addChats(const QByteArray& key, QList<Found>& into) {
    AppState* app = &m_app;
    const QList<ChatItem> chats = SearchSources::shared().chatList();
    for (const ChatItem& chat : chats) {
        if (!SearchText::containsKey(SearchText::keyUtf8(chat.title), key)) continue;
        const QString id = chat.id;
        into.append({QStringLiteral("chat-") + id, FoundKind::chat, chat.title, chat.last, [app, id] {
                         app->show(Route::chats);
                         // The hook is looked up when the result is opened, not when it is found,
                         // so one filled in between is used. Without it the chat is set on the
                         // root state.
                         if (const auto& open = SearchSources::shared().openChat) open(id);
                         else app->setChat(id);
                     }});
    }
}

void SearchState::addSettings(const QByteArray& key, QList<Found>& into) {
    AppState* app = &m_app;
    for (const SettingsPage& page : SearchSources::settingsPages()) {
        // A page is listed once, even if both its title and its subtitle match.
        if (!SearchText::containsKey(SearchText::keyUtf8(page.title), key) &&
            !SearchText::containsKey(SearchText::keyUtf8(page.subtitle), key))
            continue;
        const QString section = page.section;
        into.append({QStringLiteral("set-") + page.title, FoundKind::setting, page.title, page.subtitle,
                     [app, section] {
                         // The page is chosen before the settings screen is shown.
                         callHook(SearchSources::shared().showSettingsPage, section);
                         app->show(Route::settings);
                     }});
    }
}

} // namespace sorvel::proto
