/*
 * Turns the list store's state and the window's own mode, filter and search text into the values
 * the views bind, and passes user actions on to the stores. Changes that affect the rows or the
 * region run through refresh(), which rebuilds the rows, brings the audio player in line with the
 * open detail and then emits changed. The getters mostly compute their answer from state() at the
 * moment of the call, so a binding rereads them only after that signal. Either store may be
 * absent, which makes a null state an ordinary case throughout.
 */
#include "MeetingsShellModel.h"

#include "SorvelMeetings/MeetingStatusPresentation.h"
#include "SorvelRecorder/RecordingFileRegistry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <nlohmann/json.hpp>

namespace sorvel::meetings {

namespace R = MeetingsShellRules;

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a tone is added; the return after it covers a value outside the enum. regionName() is built the
// same way.
QString toneName(MeetingStatusPresentation::Tone tone) {
    switch (tone) {
    case MeetingStatusPresentation::Tone::neutral: return QStringLiteral("neutral");
    case MeetingStatusPresentation::Tone::success: return QStringLiteral("success");
    case MeetingStatusPresentation::Tone::warning: return QStringLiteral("warning");
    case MeetingStatusPresentation::Tone::danger: return QStringLiteral("danger");
    }
    return {};
}

QString regionName(R::Region region) {
    switch (region) {
    case R::Region::list: return QStringLiteral("list");
    case R::Region::record: return QStringLiteral("record");
    case R::Region::detail: return QStringLiteral("detail");
    }
    return {};
}

// An absent error becomes an empty string, so the views get plain text and need no separate flag
// for whether there is one.
QString errorText(const std::optional<MeetingListLoadError>& error) {
    return error ? error->errorDescription() : QString();
}

} // namespace

MeetingsShellModel::MeetingsShellModel(QObject* parent)
    : QObject(parent),
      m_rows(std::make_unique<MeetingRowsModel>()),
      m_player(std::make_unique<MeetingTranscriptAudioPlayer>()),
      m_locator(MeetingTranscriptAudioLocator::live(recorder::RecordingFileRegistry())) {}

MeetingsShellModel::~MeetingsShellModel() {
    if (m_player) m_player->unload();
}

// Replaces the locator without touching what the player holds; the new one is first asked when
// followDetailAudio() next loads, which takes a newly shown detail or a changed import id.
void MeetingsShellModel::setAudioLocator(MeetingTranscriptAudioLocator locator) {
    m_locator = std::move(locator);
}

// A non-null result implies that m_listStore is set, which is why several methods below check the
// state alone and then call the store directly.
const MeetingListFeature::State* MeetingsShellModel::state() const {
    return m_listStore ? m_listStore->state() : nullptr;
}

// Null in two cases: no store object is set, or the object has no inner store. Callers treat both
// as having no recording at all.
const MeetingRecordingFeature::State* MeetingsShellModel::recordingState() const {
    const auto* store = m_recordingStore ? m_recordingStore->store() : nullptr;
    return store ? &store->state() : nullptr;
}

// The static list steps in whenever state() is null. The result is a reference into the store's
// state or into m_staticMeetings, so it should be used at once and not kept across a change to
// either.
const std::vector<MeetingListItem>& MeetingsShellModel::meetings() const {
    const auto* s = state();
    return s ? s->meetings : m_staticMeetings;
}

void MeetingsShellModel::sendRecording(MeetingRecordingFeature::Action action) {
    if (auto* store = m_recordingStore ? m_recordingStore->store() : nullptr) store->send(std::move(action));
}

void MeetingsShellModel::setListStore(MeetingListStoreObject* store) {
    if (m_listStore == store) return;
    // Without this the former store would go on triggering refresh() after being replaced. On the
    // first call the connection is still empty, and disconnecting it does nothing.
    disconnect(m_storeConnection);
    m_listStore = store;
    if (store) m_storeConnection = connect(store, &MeetingListStoreObject::stateChanged, this, [this] { refresh(); });
    Q_EMIT listStoreChanged();
    // Runs for a null store too, so the rows switch over to the static meetings as soon as the
    // store is taken away.
    refresh();
}

void MeetingsShellModel::setRecordingStore(MeetingRecordingStoreObject* store) {
    if (m_recordingStore == store) return;
    disconnect(m_recordingConnection);
    m_recordingStore = store;
    // The status it already has is no change.
    const auto* recording = recordingState();
    // Taken as the baseline before connecting: a store that arrives with a given status does not
    // reload the list, and the next different status is compared with this one.
    m_recordingStatus = recording ? recording->status : MeetingRecordingStatus::idle;
    if (auto* inner = store ? store->store() : nullptr)
        m_recordingConnection =
            connect(inner, &store::StoreBase::fieldChanged, this, [this](int index) { recordingFieldChanged(index); });
    Q_EMIT recordingStoreChanged();
    Q_EMIT changed();
}

// The inner store signals by field index, and everything but the status is ignored here. A status
// signal that repeats the known value is dropped too: with idle remembered and idle reported,
// neither a reload nor changed follows.
void MeetingsShellModel::recordingFieldChanged(int index) {
    if (index != store::fieldIndex(&MeetingRecordingFeature::State::status)) return;
    const auto* recording = recordingState();
    if (!recording || recording->status == m_recordingStatus) return;
    // Remembered before the reload is asked for, so a signal that comes in during that call is
    // compared with the new status and not the old one.
    m_recordingStatus = recording->status;
    if (R::refreshesListOnRecordingStatus(m_recordingStatus) && m_listStore) m_listStore->refreshTapped();
    Q_EMIT changed();
}

QString MeetingsShellModel::recordingStatus() const {
    const auto* recording = recordingState();
    return MeetingRecordingStatuses::rawValue(recording ? recording->status : MeetingRecordingStatus::idle);
}

// Stores the list and refreshes even when it equals the old one. While the list store has a state,
// the meetings are kept but not shown, because meetings() prefers the store.
void MeetingsShellModel::setStaticMeetings(std::vector<MeetingListItem> meetings) {
    m_staticMeetings = std::move(meetings);
    refresh();
}

// MeetingListItem converts to nlohmann JSON while QML needs Qt types, so each meeting goes through
// JSON text on its way to a variant map. setStaticMeetingsList() takes the same road back.
QVariantList MeetingsShellModel::staticMeetingsList() const {
    QVariantList list;
    for (const auto& meeting : m_staticMeetings)
        list.append(QJsonDocument::fromJson(QByteArray::fromStdString(nlohmann::json(meeting).dump()))
                        .object()
                        .toVariantMap());
    return list;
}

void MeetingsShellModel::setStaticMeetingsList(const QVariantList& meetings) {
    std::vector<MeetingListItem> items;
    for (const auto& entry : meetings) {
        const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(entry.toMap())).toJson(QJsonDocument::Compact);
        // The try sits inside the loop, so one entry that fails to parse or convert costs only
        // itself: of three entries with a bad second one, the first and third are still set.
        try {
            items.push_back(nlohmann::json::parse(text.toStdString()).get<MeetingListItem>());
        } catch (const std::exception&) {
            // A preview's own list: an unreadable entry is left out and said so.
            qWarning("staticMeetings: an entry without an id and a title is left out");
        }
    }
    setStaticMeetings(std::move(items));
}

void MeetingsShellModel::setCanStartRecording(bool can) {
    if (can == m_canStartRecording) return;
    m_canStartRecording = can;
    Q_EMIT changed();
}

void MeetingsShellModel::setAudioSourceAppPickerOpen(bool open) {
    if (open == m_audioSourceAppPickerOpen) return;
    m_audioSourceAppPickerOpen = open;
    Q_EMIT changed();
}

void MeetingsShellModel::setShowAllApplications(bool show) {
    if (show == m_showAllApplications) return;
    m_showAllApplications = show;
    Q_EMIT changed();
}

QString MeetingsShellModel::mode() const {
    return m_mode == MeetingShellMode::record ? QStringLiteral("record") : QStringLiteral("list");
}

// Any text other than "record" selects the list, including an empty or misspelled one. The mode
// takes part in choosing the region, so a change goes through refresh() to let the player follow
// it, where a menu flag just emits changed.
void MeetingsShellModel::setMode(const QString& mode) {
    const auto next = mode == QLatin1String("record") ? MeetingShellMode::record : MeetingShellMode::list;
    if (next == m_mode) return;
    m_mode = next;
    refresh();
}

// An unknown filter name is ignored and the current filter stays, unlike setMode(), which falls
// back to the list.
void MeetingsShellModel::setSelectedFilter(const QString& filter) {
    const auto next = MeetingFilters::fromRawValue(filter);
    if (!next || *next == m_filter) return;
    m_filter = *next;
    refresh();
}

void MeetingsShellModel::setQuery(const QString& query) {
    if (query == m_query) return;
    m_query = query;
    refresh();
}

void MeetingsShellModel::setDetailMoreMenuOpen(bool open) {
    if (open == m_detailMoreMenuOpen) return;
    m_detailMoreMenuOpen = open;
    Q_EMIT changed();
}

// Builds the complete set of visible rows anew each time and leaves it to the rows model to work
// out what differs, so calling it without a real change is harmless to the delegates.
void MeetingsShellModel::refresh() {
    const auto* s = state();
    std::vector<MeetingRowsModel::Row> rows;
    for (const auto& meeting : R::visibleMeetings(meetings(), m_filter, m_query)) {
        MeetingRowsModel::Row row;
        row.meeting = meeting;
        // When no presentation exists for the status, the row keeps its defaults: empty title and
        // tone, and no pulsing.
        if (const auto presentation = MeetingStatusPresentation::make(meeting.status)) {
            row.statusTitle = presentation->title;
            row.statusTone = toneName(presentation->tone);
            row.isPulsing = presentation->isProcessing;
        }
        row.canOpenDetail = R::canOpenDetail(meeting);
        row.metaItems = R::rowMetaItems(meeting);
        row.isTranscriptExportDisabled = R::isRowExportDisabled(s, meeting, MeetingTextExportKind::transcript);
        row.isSummaryExportDisabled = R::isRowExportDisabled(s, meeting, MeetingTextExportKind::summary);
        rows.push_back(std::move(row));
    }
    // The rows and the player are brought up to date before changed goes out, because bindings
    // reread on that signal and hasVisibleMeetings() looks straight at the rows model.
    m_rows->apply(std::move(rows));
    followDetailAudio();
    Q_EMIT changed();
}

// Called on every refresh, so it must load only on a real change; otherwise typing in the search
// field would reload the open recording. Leaving the detail unloads once and forgets the import
// id, so opening the same meeting again loads it again.
void MeetingsShellModel::followDetailAudio() {
    const bool shown = R::region(state(), m_mode) == R::Region::detail;
    if (!shown) {
        if (m_detailShown) m_player->unload();
        m_detailShown = false;
        m_loadedImportID.reset();
        return;
    }
    const auto* s = state();
    std::optional<QString> importID;
    if (s->detail && s->detail->importID) importID = s->detail->importID->rawValue;
    // The id alone is not enough, since a detail without an import compares equal to the cleared
    // id. With m_detailShown false the first pass still calls load(); a later pass with id "a"
    // loads again, and another with "a" stops here.
    if (m_detailShown && importID == m_loadedImportID) return;
    m_detailShown = true;
    m_loadedImportID = importID;
    // The locator's function may be unset, and then the player is given no URL, which replaces
    // whatever the previous meeting had put there.
    m_player->load(m_locator.audioURL ? m_locator.audioURL(importID) : std::nullopt);
}

QString MeetingsShellModel::region() const { return regionName(R::region(state(), m_mode)); }
int MeetingsShellModel::regionWidth() const { return R::regionWidth(state(), m_mode); }

QString MeetingsShellModel::textExportErrorText() const {
    const auto* s = state();
    return s && s->textExportError ? s->textExportError->errorDescription() : QString();
}

QString MeetingsShellModel::textExportSavedFilename() const {
    const auto* s = state();
    return s && s->textExportSavedFilename ? *s->textExportSavedFilename : QString();
}

QString MeetingsShellModel::listSubtitle() const { return R::listSubtitle(meetings()); }

// Counts are taken over all meetings() and not the visible rows, so the search text does not alter
// them.
QVariantList MeetingsShellModel::filters() const {
    QVariantList list;
    for (const auto filter : MeetingFilters::allCases)
        list.append(QVariantMap{{"filter", MeetingFilters::rawValue(filter)},
                                {"title", MeetingFilters::title(filter)},
                                {"count", qlonglong(R::filterCount(meetings(), filter))},
                                {"isSelected", filter == m_filter}});
    return list;
}

QString MeetingsShellModel::listBody() const {
    switch (R::listBody(state())) {
    case R::ListBody::loading: return QStringLiteral("loading");
    case R::ListBody::loadError: return QStringLiteral("loadError");
    case R::ListBody::rows: return QStringLiteral("rows");
    }
    return {};
}

QVariantMap MeetingsShellModel::emptyState() const {
    const auto empty = R::listEmptyState(m_query);
    return {{"iconName", empty.iconName}, {"title", empty.title}, {"message", empty.message}};
}

QString MeetingsShellModel::loadErrorText() const {
    const auto* s = state();
    return s ? errorText(s->loadError) : QString();
}

QString MeetingsShellModel::deleteErrorText() const {
    const auto* s = state();
    return s && s->deleteError ? R::deleteErrorMessage(*s->deleteError) : QString();
}

QString MeetingsShellModel::rowExportErrorText() const {
    const auto* s = state();
    return s && s->rowTextExportError ? R::rowExportErrorMessage(*s->rowTextExportError) : QString();
}

QString MeetingsShellModel::vaultNoteError() const {
    const auto* s = state();
    return s && s->vaultNoteError ? *s->vaultNoteError : QString();
}

QString MeetingsShellModel::localRecordingWarningMessage() const {
    const auto* s = state();
    return s && s->localRecordingDeleteWarning ? s->localRecordingDeleteWarning->message() : QString();
}

QString MeetingsShellModel::localRecordingWarningPath() const {
    const auto* s = state();
    return s && s->localRecordingDeleteWarning ? s->localRecordingDeleteWarning->recordingPath : QString();
}

QString MeetingsShellModel::detailTitle() const { return R::detailTitle(state()); }
// The ages are worked out from now() when the property is read, so they move on with the next
// changed signal and not with the clock.
QString MeetingsShellModel::detailMetaText() const { return R::detailMetaText(state(), now()); }
QString MeetingsShellModel::memoryChipText() const { return R::memoryChip(state()).text; }
bool MeetingsShellModel::isMemorySaved() const { return R::memoryChip(state()).isSaved; }

// The order of the checks sets the priority: a detail that is present stays on screen while
// another load runs or after one has failed, and loading hides an earlier error.
QString MeetingsShellModel::detailLowerArea() const {
    const auto* s = state();
    if (!s) return QStringLiteral("none");
    if (s->detail) return QStringLiteral("content");
    if (s->isDetailLoading) return QStringLiteral("loading");
    if (s->detailError) return QStringLiteral("error");
    return QStringLiteral("none");
}

QString MeetingsShellModel::detailErrorText() const {
    const auto* s = state();
    return s ? errorText(s->detailError) : QString();
}

bool MeetingsShellModel::canCopyTranscript() const { return !R::transcriptForActions(state()).isEmpty(); }
bool MeetingsShellModel::canExportSummary() const { return !R::detailSummaryText(state()).isEmpty(); }

QVariantMap MeetingsShellModel::selectedGraph() const {
    const auto graph = R::selectedGraph(state());
    if (!graph) return {};
    return {{"id", graph->id},
            {"title", graph->title},
            {"initials", R::graphInitials(graph->title)},
            {"colorRole", R::graphColorRole(graph->color)}};
}

// Archived graphs are left out of the menu. The check mark comes from selectedGraphID(), the same
// state the selectedGraph property is drawn from.
QVariantList MeetingsShellModel::graphMenu() const {
    const auto* s = state();
    if (!s) return {};
    const auto chosen = R::selectedGraphID(s);
    QVariantList list;
    for (const auto& graph : s->graphs)
        if (!graph.isArchived)
            list.append(QVariantMap{{"id", graph.id}, {"title", graph.title}, {"isChecked", chosen == graph.id}});
    return list;
}

bool MeetingsShellModel::showReviewCard() const { return R::shouldShowMeetingReviewCard(state()); }

// Builds the card in two parts: the heading and title field are filled in every time, the button's
// entries only when there is an action to offer. It also works without a state, taking the title
// from detailTitle() instead of the edited input.
QVariantMap MeetingsShellModel::reviewCard() const {
    const auto* s = state();
    const auto header = R::reviewHeader(s);
    QVariantMap card{{"iconName", header.iconName},
                     {"title", header.title},
                     {"message", header.message},
                     {"tint", header.tint},
                     {"errorText", R::reviewErrorText(s).value_or(QString())},
                     {"showsTitleField", R::shouldShowFinalizeInputs(s)},
                     {"titleFieldEnabled", R::isReviewTitleFieldEnabled(s)},
                     {"titleInput", s ? s->detailTitleInput : R::detailTitle(s)},
                     {"buttonEnabled", R::isReviewButtonEnabled(s)}};
    const auto action = R::reviewPrimaryAction(s);
    // A card returned here has no action, buttonLabel, buttonIcon or isBusy key, so a view reads
    // those as undefined.
    if (!action) return card;
    struct Face {
        const char* name;
        QString idle;
        QString icon;
        bool busy;
        QString busyLabel;
    };
    // Each action is tied to its own progress flag, so work on one does not make another look
    // busy. For prepareSummary with isPreparingSummary set, the card gets isBusy true and the busy
    // label; the icon stays the same either way.
    const Face face = *action == MeetingReviewAction::finalizeMeeting
                          ? Face{"finalizeMeeting", QStringLiteral("Сформировать и сохранить"), QStringLiteral("cloud"),
                                 s && s->isFinalizingMeeting, QStringLiteral("Сохраняю")}
                      : *action == MeetingReviewAction::prepareSummary
                          ? Face{"prepareSummary", QStringLiteral("Сформировать итоги"), QStringLiteral("spark"),
                                 s && s->isPreparingSummary, QStringLiteral("Формирую")}
                          : Face{"saveToMemory", QStringLiteral("Сохранить в память"), QStringLiteral("cloud"),
                                 s && s->isSavingToMemory, QStringLiteral("Сохраняю")};
    card.insert("action", QString::fromLatin1(face.name));
    card.insert("buttonLabel", face.busy ? face.busyLabel : face.idle);
    card.insert("buttonIcon", face.icon);
    card.insert("isBusy", face.busy);
    return card;
}

void MeetingsShellModel::appeared() {
    if (m_listStore) m_listStore->viewAppeared();
}

void MeetingsShellModel::disappeared() {
    if (m_listStore) m_listStore->textExportViewDisappeared();
}

// The menu belongs to the detail, so it is closed first; otherwise it would still be open over the
// next meeting.
void MeetingsShellModel::openRow(const QString& meetingID) {
    setDetailMoreMenuOpen(false);
    if (m_listStore) m_listStore->meetingTapped(meetingID);
}

// With no recording state there is no gate to ask and nothing to reset, and the mode simply
// switches to record.
void MeetingsShellModel::attemptOpenRecordingSetup() {
    if (const auto* recording = recordingState()) {
        if (!recording->sourceQuotaGate.canStartRecording()) {
            sendRecording(MeetingRecordingActions::SourceQuotaBlockedStartTapped{});
            return;
        }
        // The reset goes out before the mode changes, so the record region does not come up with
        // the previous set-up.
        sendRecording(MeetingRecordingActions::ResetRecordingSetup{});
        if (m_listStore) m_listStore->recordSetupAppeared();
    }
    setMode(QStringLiteral("record"));
}

void MeetingsShellModel::recordFromDetail() {
    backToList();
    attemptOpenRecordingSetup();
}

void MeetingsShellModel::backToList() {
    setDetailMoreMenuOpen(false);
    if (m_listStore) m_listStore->backToListTapped();
}

// A set target id means the delete began from a row, so the retry goes back through that row's
// menu action; otherwise it repeats the detail's own.
void MeetingsShellModel::retryDelete() {
    const auto* s = state();
    if (!s) return;
    if (s->deleteTargetID) m_listStore->rowDeleteMenuTapped(s->deleteTargetID->rawValue);
    else m_listStore->deleteMenuTapped();
}

void MeetingsShellModel::retryRowExport() {
    const auto* s = state();
    if (!s || !s->rowTextExportRequest) return;
    // Copied out of the store's state first, because handling the action may change the very
    // request being read.
    const auto request = *s->rowTextExportRequest;
    m_listStore->send(MeetingListActions::RowTextExportTapped{request.meetingID, request.kind});
}

// Uses the same text as canCopyTranscript(), and leaves the clipboard as it was when there is
// none.
void MeetingsShellModel::copyDetailTranscript() {
    const QString text = R::transcriptForActions(state());
    if (text.isEmpty()) return;
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

// Sends nothing for an unknown kind, without a list store, or when the rules yield no payload for
// the open detail.
void MeetingsShellModel::exportDetailText(const QString& kind) {
    const auto parsed = MeetingTextExportKinds::fromRawValue(kind);
    if (!parsed || !m_listStore) return;
    if (auto payload = R::detailExportPayload(state(), *parsed))
        m_listStore->send(MeetingListActions::DetailTextExportTapped{std::move(*payload)});
}

void MeetingsShellModel::pressReviewAction() {
    // Asked again from the current state, not from what the view last bound, so a press that
    // arrives after the button was disabled does nothing.
    if (!m_listStore || !R::isReviewButtonEnabled(state())) return;
    switch (*R::reviewPrimaryAction(state())) {
    case MeetingReviewAction::finalizeMeeting: m_listStore->finalizeMeetingTapped(); break;
    case MeetingReviewAction::prepareSummary: m_listStore->prepareSummaryTapped(); break;
    case MeetingReviewAction::saveToMemory: m_listStore->saveToMemoryTapped(); break;
    }
}

void MeetingsShellModel::deleteSheetDismissed() {
    const auto* s = state();
    if (s && s->isDeleteConfirmationPresented) m_listStore->deleteConfirmationCancelled();
}

} // namespace sorvel::meetings
