/*
 * Connects the meetings store to a Qt view. The getters work out plain Qt values from the current
 * state at each call and keep no copy, while the action methods only send an action to the store.
 * A change thus comes back to the view when the reducer alters a state field and the signal tied
 * to that field tells the view to read again.
 */
#include "MeetingListStoreObject.h"

#include "MeetingListOrdering.h"
#include "MeetingStatusPresentation.h"

#include <QVariantMap>

namespace sorvel::meetings {

using namespace MeetingListActions;
using State = MeetingListFeature::State;

namespace {

QString toneName(MeetingStatusPresentation::Tone tone) {
    switch (tone) {
    case MeetingStatusPresentation::Tone::neutral: return QStringLiteral("neutral");
    case MeetingStatusPresentation::Tone::success: return QStringLiteral("success");
    case MeetingStatusPresentation::Tone::warning: return QStringLiteral("warning");
    case MeetingStatusPresentation::Tone::danger: return QStringLiteral("danger");
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new tone is left out above.
    return QStringLiteral("neutral");
}

QString textOf(const std::optional<MeetingListLoadError>& error) {
    return error ? error->errorDescription() : QString();
}

} // namespace

// The store is kept as a plain pointer and used by the action methods, so it must outlive this
// object.
MeetingListStoreObject::MeetingListStoreObject(store::Store<MeetingListFeature>* store, QObject* parent)
    : StoreAdaptor(store, parent),
      m_store(store) {
    using Self = MeetingListStoreObject;
    // Each line ties one state field to the signal for its getter. A new getter needs its own line
    // here, or bound views would go on showing the old value.
    notifyOn(store::fieldIndex(&State::meetings), &Self::meetingsChanged);
    notifyOn(store::fieldIndex(&State::isLoading), &Self::isLoadingChanged);
    notifyOn(store::fieldIndex(&State::hasLoaded), &Self::hasLoadedChanged);
    notifyOn(store::fieldIndex(&State::loadError), &Self::loadErrorChanged);
    notifyOn(store::fieldIndex(&State::selectedMeetingID), &Self::selectedMeetingIDChanged);
    notifyOn(store::fieldIndex(&State::isDetailLoading), &Self::isDetailLoadingChanged);
    notifyOn(store::fieldIndex(&State::detailError), &Self::detailErrorChanged);
    notifyOn(store::fieldIndex(&State::detailTab), &Self::detailTabChanged);
    notifyOn(store::fieldIndex(&State::isDeleteConfirmationPresented), &Self::isDeleteConfirmationPresentedChanged);
    notifyOn(store::fieldIndex(&State::deleteConfirmationText), &Self::deleteConfirmationTextChanged);
    notifyOn(store::fieldIndex(&State::localRecordingDeleteWarning), &Self::localRecordingDeleteWarningChanged);
    notifyOn(store::fieldIndex(&State::vaultNoteError), &Self::vaultNoteErrorChanged);
}

QVariantList MeetingListStoreObject::meetings() const {
    QVariantList rows;
    // The rows are copied into a new vector that newestFirst may reorder, so the order held in the
    // state does not change.
    for (const MeetingListItem& item : MeetingListOrdering::newestFirst({state().meetings.begin(), state().meetings.end()})) {
        const auto status = MeetingStatusPresentation::make(item.status);
        rows.append(QVariantMap{{QStringLiteral("id"), item.id.rawValue},
                                {QStringLiteral("title"), item.title},
                                {QStringLiteral("statusTitle"), status ? status->title : QString()},
                                {QStringLiteral("statusTone"), toneName(status ? status->tone : MeetingStatusPresentation::Tone::neutral)},
                                {QStringLiteral("isProcessing"), status && status->isProcessing}});
    }
    return rows;
}

// Depends on the meetings field alone, so the count can change only when that field does.
int MeetingListStoreObject::processingCount() const {
    return static_cast<int>(std::count_if(state().meetings.begin(), state().meetings.end(), [](const MeetingListItem& item) {
        return MeetingStatusPresentation::isProcessingStatus(item.status);
    }));
}

QString MeetingListStoreObject::loadErrorText() const {
    return textOf(state().loadError);
}

// An empty text means that no meeting is selected.
QString MeetingListStoreObject::selectedMeetingID() const {
    return state().selectedMeetingID ? state().selectedMeetingID->rawValue : QString();
}

QString MeetingListStoreObject::detailErrorText() const {
    return textOf(state().detailError);
}

QString MeetingListStoreObject::localRecordingDeleteWarning() const {
    return state().localRecordingDeleteWarning ? state().localRecordingDeleteWarning->message() : QString();
}

void MeetingListStoreObject::viewAppeared() {
    m_store->send(ViewAppeared{});
}

void MeetingListStoreObject::refresh() {
    m_store->send(RefreshTapped{});
}

void MeetingListStoreObject::openMeeting(const QString& id) {
    m_store->send(MeetingTapped{MeetingID(id)});
}

void MeetingListStoreObject::backToList() {
    m_store->send(BackToListTapped{});
}

void MeetingListStoreObject::selectTab(const QString& tab) {
    // An unknown tab name sends nothing, so the current tab stays.
    if (const auto chosen = MeetingDetailTabs::fromRawValue(tab)) m_store->send(DetailTabSelected{*chosen});
}

// Begins a delete by naming the meeting; typeDeleteConfirmation, then confirmDelete or
// cancelDelete, follow without an id.
void MeetingListStoreObject::askToDelete(const QString& id) {
    m_store->send(RowDeleteMenuTapped{MeetingID(id)});
}

void MeetingListStoreObject::typeDeleteConfirmation(const QString& text) {
    m_store->send(DeleteConfirmationTextChanged{text});
}

void MeetingListStoreObject::cancelDelete() {
    m_store->send(DeleteConfirmationCancelled{});
}

// The action carries neither the meeting nor the typed text, so the reducer has to take both from
// the state that the earlier steps left.
void MeetingListStoreObject::confirmDelete() {
    m_store->send(DeleteConfirmationConfirmed{});
}

void MeetingListStoreObject::dismissVaultNoteError() {
    m_store->send(VaultNoteErrorDismissed{});
}

} // namespace sorvel::meetings
