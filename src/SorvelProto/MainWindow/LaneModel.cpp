/*
 * Turns the application's records and favourite notes into one flat list of rows for the lane,
 * with the state of the record button beside it. Signals from the shared states lead to rebuild,
 * which works out the full list again, and update then compares it with m_rows and announces just
 * the differences. The record button has its own path through rebuildRecord. User actions go the
 * other way: they look up the row, call the shared states, and the change comes back as a signal.
 */
#include "MainWindow/LaneModel.h"

#include "Library/Library.h"
#include "Library/Title.h"
#include "Notes/NotesState.h"
#include "Playback/SmoothScrollTicker.h"
#include "Processing/Retranscribe.h"
#include "Recording/RecordingState.h"
#include "Services/KeyedRows.h"
#include "Services/ShellHooks.h"

#include <QVariantMap>
#include <algorithm>

namespace sorvel::proto {

namespace {

// The hook may be unset, and then the tap makes no sound.
void laneTap(const QString& sound) {
    if (const auto& tap = ShellHooks::shared().tapSound) tap(sound);
}

// Weights go out as stored; participantRows gives percentages instead.
QVariantList shareColours(const Item& item) {
    QVariantList list;
    for (const Share& share : item.shares)
        list.append(QVariantMap{{QStringLiteral("color"), share.voice.color}, {QStringLiteral("weight"), share.weight}});
    return list;
}

QVariantList participantRows(const Item& item) {
    QVariantList list;
    if (!LaneViewRules::listsParticipants(item)) return list;
    for (const Share& share : item.shares)
        list.append(QVariantMap{{QStringLiteral("name"), share.voice.name},
                                {QStringLiteral("percent"), LaneViewRules::sharePercent(share.weight)},
                                {QStringLiteral("color"), share.voice.color}});
    return list;
}

} // namespace

// The prefix keeps the two kinds of row apart, so a note can never share a key with a record. Item
// 7 becomes "item:7".
QString LaneModel::Row::key() const {
    return note ? QStringLiteral("note:") + node.url : QStringLiteral("item:") + QString::number(item.id);
}

LaneModel::LaneModel(QObject* parent)
    : LaneModel(AppState::shared(), Library::shared(), NotesState::shared(), RecordingState::shared(), parent) {}

// The states are used by reference and must outlive the model.
LaneModel::LaneModel(AppState& app, Library& library, NotesState& notes, RecordingState& recorder,
                     QObject* parent)
    : QAbstractListModel(parent)
    , m_app(app)
    , m_library(library)
    , m_notes(notes)
    , m_recorder(recorder)
    , m_ticker(std::make_unique<SmoothScrollTicker>()) {
    // One loop can connect these because they all have the same signature. Several may fire for
    // one user action; the extra rebuilds find equal rows and announce no row changes.
    for (auto signal : {&AppState::itemsChanged, &AppState::filterChanged, &AppState::queryChanged,
                        &AppState::selectedChanged, &AppState::routeChanged, &AppState::currentChanged,
                        &AppState::favouriteNoteSelectedChanged, &AppState::laneStateChanged})
        connect(&app, signal, this, &LaneModel::rebuild);
    connect(&notes, &NotesState::notesChanged, this, &LaneModel::rebuild);
    connect(&notes, &NotesState::favouritePathsChanged, this, &LaneModel::rebuild);
    connect(&notes, &NotesState::selectedChanged, this, &LaneModel::rebuild);
    connect(&library, &Library::recordedChanged, this, &LaneModel::rebuild);
    connect(&app, &AppState::startingRecordingChanged, this, &LaneModel::rebuildRecord);
    connect(&recorder, &RecordingState::isRecordingChanged, this, &LaneModel::rebuildRecord);
    m_ticker->setStep(62);
    m_ticker->setMinimumInterval(0.045);
    // No signal has arrived yet, so the first fill is done by hand.
    rebuild();
    rebuildRecord();
}

LaneModel::~LaneModel() = default;

// Must compare the same things as the key used in update: kind, section, and url or id. If one of
// them changes, change the other, or the fast path will treat different rows as the same one.
bool LaneModel::Row::sameDelegate(const Row& other) const {
    if (note != other.note || section != other.section) return false;
    return note ? node.url == other.node.url : item.id == other.item.id;
}

// Never resets the model, so a view can keep the delegates of rows that stay. If the same rows
// stand in the same order, only changed contents are announced; otherwise rows are removed,
// inserted and updated one by one.
void LaneModel::update(const QList<Row>& rows) {
    // Most changes are a step of one record over the same rows: they are told apart without
    // spelling out every row's key, as the lane follows each step of an import.
    if (rows.size() == m_rows.size() &&
        std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(),
                   [](const Row& next, const Row& held) { return next.sameDelegate(held); })) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (m_rows[i] == rows[i]) continue;
            m_rows[i] = rows[i];
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
        return;
    }
    // A row that changes its day is a new delegate under its new section.
    KeyedRows::follow(
        m_rows, rows, [](const Row& row) { return row.key() + QLatin1Char('\n') + row.section; },
        [this](int i) {
            // Qt requires m_rows to change between the begin and end calls, with the index given
            // as it stands before the removal.
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        },
        [&](int i) {
            beginInsertRows({}, i, i);
            // Position i is used in both lists, so the rows before it must already agree when this
            // is called.
            m_rows.insert(i, rows[i]);
            endInsertRows();
        },
        [&](int i) {
            m_rows[i] = rows[i];
            Q_EMIT dataChanged(index(i), index(i));
        });
}

// Works from copies of the items and notes taken at the start, so one pass builds all its rows
// from the same lists.
void LaneModel::rebuild() {
    const QList<Item> items = m_app.items();
    const QList<NoteNode> favourites = m_app.favouriteNotes();
    const std::optional<NoteNode> currentNote = m_app.currentFavouriteNote();

    QList<Row> rows;
    rows.reserve(items.size() + favourites.size());
    for (const LaneViewRules::DayGroup& group : LaneViewRules::grouped(items)) {
        for (const Item& item : group.items) {
            Row row;
            row.section = group.day;
            row.item = item;
            // The search hit decides both the subtitle and whether a retry is offered, so it is
            // looked up once and passed to both.
            const std::optional<QString> hit = m_app.hit(item);
            row.subtitle = LaneViewRules::subtitle(hit, item);
            row.retry = LaneViewRules::offersRetry(hit, item);
            row.madeGlyph = LaneViewRules::madeGlyph(m_library.madeOn(item.id));
            row.selected =
                LaneViewRules::rowSelected(m_app.route(), m_app.selected(), item.id, currentNote.has_value());
            rows.append(row);
        }
    }
    // Notes follow all the records and share one section. Their item keeps its default values,
    // which is why data checks note before it reads most item fields.
    for (const NoteNode& node : favourites) {
        Row row;
        row.note = true;
        row.section = QStringLiteral("Заметки");
        row.node = node;
        // With no current note this is false for all notes.
        row.selected = currentNote && currentNote->url == node.url;
        rows.append(row);
    }

    // Rows are updated before contentChanged is emitted, so a listener that reads the model then
    // finds the new rows.
    update(rows);

    // Asks the library itself, because an empty lane may only mean that the filter or query
    // matched nothing.
    const bool noRecords = m_library.items().isEmpty();
    const LaneViewRules::Content next = LaneViewRules::content(
        m_app.laneState(), items.isEmpty(), favourites.isEmpty(), m_app.query(), m_app.filter(),
        LaneViewRules::libraryEmpty(noRecords, m_app.filter(), m_notes.total()));
    if (next != m_content) {
        m_content = next;
        Q_EMIT contentChanged();
    } else if (next == LaneViewRules::Content::noResults) {
        // The query inside the text changed.
        Q_EMIT contentChanged();
    }
}

void LaneModel::rebuildRecord() {
    const LaneViewRules::RecordFace face =
        LaneViewRules::recordFace(m_recorder.isRecording(), m_app.startingRecording());
    // Either signal can arrive without altering the face, and then nothing is announced.
    if (face == m_record) return;
    m_record = face;
    Q_EMIT recordChanged();
}

int LaneModel::rowCount(const QModelIndex& parent) const {
    // A list has no children, so a valid parent has zero rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> LaneModel::roleNames() const {
    return {{RowKindRole, "rowKind"},   {SectionRole, "section"},       {ItemIDRole, "itemID"},
            {KindRole, "kind"},         {TitleRole, "title"},           {SubtitleRole, "subtitle"},
            {WhenRole, "when"},         {DurationRole, "duration"},     {SymbolRole, "symbol"},
            {SharesRole, "shares"},     {ParticipantsRole, "participants"}, {HintRole, "hint"},
            {MadeGlyphRole, "madeGlyph"}, {SelectedRole, "selected"},   {NoteURLRole, "noteURL"},
            {RetryRole, "retry"}};
}

QVariant LaneModel::data(const QModelIndex& index, int role) const {
    const Row* row = rowAt(index.row());
    // An invalid index has row -1, for which rowAt returns null, so it gets an empty value.
    if (!row || index.parent().isValid()) return {};
    const Item& item = row->item;
    switch (role) {
    case RowKindRole: return row->note ? QStringLiteral("note") : QStringLiteral("record");
    case SectionRole: return row->section;
    // A note has no record id and answers 0, so tell the rows apart by rowKind.
    case ItemIDRole: return row->note ? 0 : item.id;
    case KindRole: return row->note ? QStringLiteral("note") : kindName(item.kind);
    case TitleRole: return row->note ? row->node.name : Title::shortTitle(item.title);
    case SubtitleRole: return row->subtitle.value_or(QString());
    case WhenRole: return row->note ? QString() : item.when;
    case DurationRole: return row->note ? QString() : item.duration;
    case SymbolRole:
        if (row->note) return QStringLiteral("doc.text");
        // The symbol is empty when pips are drawn in its place.
        return LaneViewRules::drawsPips(item) ? QString() : LaneViewRules::kindSymbol(item.kind);
    case SharesRole: return row->note ? QVariantList() : shareColours(item);
    case ParticipantsRole: return row->note ? QVariantList() : participantRows(item);
    case HintRole: return row->note ? QStringLiteral("Действия заметки") : LaneViewRules::disclosureHint(item);
    case MadeGlyphRole: return row->madeGlyph.value_or(QString());
    case SelectedRole: return row->selected;
    case NoteURLRole: return row->node.url;
    case RetryRole: return row->retry;
    default: return {};
    }
}

// The pointer leads into m_rows and holds only until the next update. Callers must check for null,
// as the index comes from outside.
const LaneModel::Row* LaneModel::rowAt(int row) const {
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

QString LaneModel::recordState() const {
    switch (m_record.state) {
    case LaneViewRules::RecordFace::State::idle: return QStringLiteral("idle");
    case LaneViewRules::RecordFace::State::starting: return QStringLiteral("starting");
    case LaneViewRules::RecordFace::State::recording: return QStringLiteral("recording");
    }
    return {};
}

QVariantList LaneModel::skeletonRows() const {
    QVariantList list;
    for (const LaneViewRules::SkeletonRow& row : LaneViewRules::skeleton())
        list.append(QVariantMap{{QStringLiteral("pips"), row.pips}, {QStringLiteral("firstBar"), row.firstBar}});
    return list;
}

QString LaneModel::noResultsText() const {
    return LaneViewRules::noResultsText(m_app.query());
}

void LaneModel::open(int at) {
    const Row* row = rowAt(at);
    // A tap on the selected record does nothing, so it neither opens again nor makes a sound.
    if (!row || row->note || row->selected) return;
    m_app.openItem(row->item.id, m_app.filter());
    laneTap(QStringLiteral("swipe_right"));
}

void LaneModel::openNote(int at) {
    const Row* row = rowAt(at);
    if (!row || !row->note) return;
    // Copied first, because opening the note can signal a rebuild that replaces the row this
    // pointer leads to.
    const QString url = row->node.url;
    m_notes.open(url);
    m_app.setFavouriteNoteSelected(true);
    m_app.setRoute(Route::library);
}

void LaneModel::disclosed() {
    laneTap(QStringLiteral("timeline_day_open"));
}

void LaneModel::requestDelete(int at) {
    const Row* row = rowAt(at);
    if (!row || row->note) return;
    // A copy, so that the item stays whole if the request leads to a rebuild.
    const Item item = row->item;
    m_app.requestDelete(item);
}

void LaneModel::retranscribe(int at) {
    const Row* row = rowAt(at);
    if (!row || row->note || !row->retry) return;
    // Item and selection are both taken before run, which may change the rows. The selection that
    // counts is the one at the moment of the tap.
    const Item item = row->item;
    const bool selected = row->selected;
    // It tells the person itself why it did not start.
    if (!Retranscribe::shared().run(item) || selected) return;
    // Reached only when the run started and the record was not already selected, so a refused
    // retry leaves the selection alone.
    m_app.openItem(item.id, m_app.filter());
}

void LaneModel::clearSearch() {
    m_app.setQuery(QString());
    m_app.setSearchFocused(false);
}

void LaneModel::resetFilter() {
    m_app.setFilter(Filter::all);
}

void LaneModel::retry() {
    // Set before the reload, so that a state set by reloadLane is not overwritten by this one.
    m_app.setLaneState(AppState::LaneState::refreshing);
    m_app.reloadLane(false);
}

void LaneModel::scrolled(double from, double to) {
    m_ticker->offsetChanged(from, to);
}

} // namespace sorvel::proto
