/*
 * Binds a typed meeting list store to Qt's signals and invokables. The constructor maps state
 * fields to their change signals, and calls from QML become action values that pass through send
 * to the store. Nothing is written to the state here, so a new value reaches the views only
 * through the store's own notifications.
 */
#include "MeetingListStoreObject.h"

namespace sorvel::meetings {

namespace A = MeetingListActions;
using State = MeetingListFeature::State;

MeetingListStoreObject::MeetingListStoreObject(MeetingListStore* store, QObject* parent)
    : StoreAdaptor(store, parent),
      m_store(store) {
    using Self = MeetingListStoreObject;
    // Each line pairs a field, named by member pointer, with the signal of its property. A
    // property bound in QML without such a line would keep showing its first value.
    notifyOn<Self>(store::fieldIndex(&State::isLoading), &Self::isLoadingChanged);
    notifyOn<Self>(store::fieldIndex(&State::isDetailLoading), &Self::isDetailLoadingChanged);
    notifyOn<Self>(store::fieldIndex(&State::areGraphsLoading), &Self::areGraphsLoadingChanged);
    notifyOn<Self>(store::fieldIndex(&State::isAutoGraphSelected), &Self::isAutoGraphSelectedChanged);
    notifyOn<Self>(store::fieldIndex(&State::detailTitleInput), &Self::detailTitleInputChanged);
    notifyOn<Self>(store::fieldIndex(&State::isPreparingSummary), &Self::isPreparingSummaryChanged);
    notifyOn<Self>(store::fieldIndex(&State::isSavingToMemory), &Self::isSavingToMemoryChanged);
    notifyOn<Self>(store::fieldIndex(&State::isFinalizingMeeting), &Self::isFinalizingMeetingChanged);
    notifyOn<Self>(store::fieldIndex(&State::isDeleteConfirmationPresented),
                   &Self::isDeleteConfirmationPresentedChanged);
    // The signal has Value in its name because deleteConfirmationTextChanged is already the
    // invokable that carries typed text to the store.
    notifyOn<Self>(store::fieldIndex(&State::deleteConfirmationText), &Self::deleteConfirmationTextValueChanged);
    notifyOn<Self>(store::fieldIndex(&State::isDeletingMeeting), &Self::isDeletingMeetingChanged);
    // Connecting from a null sender would fail with a runtime warning, hence the check. The field
    // index is dropped, since listeners to stateChanged reread whatever they need.
    if (store) connect(store, &store::StoreBase::fieldChanged, this, &Self::stateChanged);
}

// The pointer refers to the store's own state and is valid only as long as the store lives; fetch
// it again rather than keep it.
const State* MeetingListStoreObject::state() const {
    return m_store ? &m_store->state() : nullptr;
}

// Common exit of all the invokables; without a store the action is silently dropped.
void MeetingListStoreObject::send(MeetingListFeature::Action action) {
    if (m_store) m_store->send(std::move(action));
}

void MeetingListStoreObject::viewAppeared() { send(A::ViewAppeared{}); }
void MeetingListStoreObject::refreshTapped() { send(A::RefreshTapped{}); }
void MeetingListStoreObject::recordSetupAppeared() { send(A::RecordSetupAppeared{}); }
void MeetingListStoreObject::meetingTapped(const QString& id) { send(A::MeetingTapped{MeetingID(id)}); }
void MeetingListStoreObject::backToListTapped() { send(A::BackToListTapped{}); }
void MeetingListStoreObject::detailRetryTapped() { send(A::DetailRetryTapped{}); }

void MeetingListStoreObject::graphSelected(const QString& graphID) {
    // An empty string becomes an absent ID, so the action never carries an empty graph ID as if it
    // were a real choice.
    send(A::GraphSelected{graphID.isEmpty() ? std::nullopt : std::optional<QString>(graphID)});
}

// Carries the edited text in; the stored value comes back separately through
// detailTitleInputChanged.
void MeetingListStoreObject::detailTitleChanged(const QString& title) { send(A::DetailTitleChanged{title}); }
void MeetingListStoreObject::prepareSummaryTapped() { send(A::PrepareSummaryTapped{}); }
void MeetingListStoreObject::saveToMemoryTapped() { send(A::SaveToMemoryTapped{}); }
void MeetingListStoreObject::finalizeMeetingTapped() { send(A::FinalizeMeetingTapped{}); }
void MeetingListStoreObject::vaultNoteErrorDismissed() { send(A::VaultNoteErrorDismissed{}); }

void MeetingListStoreObject::rowTextExportTapped(const QString& id, const QString& kind) {
    // A kind that does not parse sends nothing, so the export action always holds a valid
    // enumerator.
    if (const auto parsed = MeetingTextExportKinds::fromRawValue(kind))
        send(A::RowTextExportTapped{MeetingID(id), *parsed});
}

void MeetingListStoreObject::textExportRetryTapped() { send(A::TextExportRetryTapped{}); }
void MeetingListStoreObject::textExportViewDisappeared() { send(A::TextExportViewDisappeared{}); }
void MeetingListStoreObject::rowDeleteMenuTapped(const QString& id) { send(A::RowDeleteMenuTapped{MeetingID(id)}); }
void MeetingListStoreObject::deleteMenuTapped() { send(A::DeleteMenuTapped{}); }

void MeetingListStoreObject::deleteConfirmationTextChanged(const QString& text) {
    // Passes the text on exactly as typed, without trimming or comparing it here.
    send(A::DeleteConfirmationTextChanged{text});
}

void MeetingListStoreObject::deleteConfirmationCancelled() { send(A::DeleteConfirmationCancelled{}); }
void MeetingListStoreObject::deleteConfirmationConfirmed() { send(A::DeleteConfirmationConfirmed{}); }

} // namespace sorvel::meetings
