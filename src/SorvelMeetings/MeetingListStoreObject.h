/*
 * Exposes the state held by a meetings list store to QML. Each getter reads that state when
 * called, so nothing is copied here and nothing can go stale. Simple fields are returned inline,
 * while the rows, the count and some texts are worked out in functions defined elsewhere. Errors
 * and warnings reach QML as plain strings. The views never touch the store itself: they read
 * properties, wait for the matching signals and call the invokables.
 */
#pragma once

#include "MeetingListFeature.h"

#include "SorvelMeetings/Store/Store.h"
#include "SorvelMeetings/Store/StoreAdaptor.h"

#include <QVariantList>

namespace sorvel::meetings {

// The meetings list store as views read it: one property per state field they show, each told
// only when its field changed, rows already in the list's order with their status labels, and
// one invokable per thing a user does.
class MeetingListStoreObject : public store::StoreAdaptor {
    Q_OBJECT
    // Newest first: {id, title, statusTitle, statusTone, isProcessing}; no status gives an empty title.
    Q_PROPERTY(QVariantList meetings READ meetings NOTIFY meetingsChanged)
    // Rows the server is still working on.
    Q_PROPERTY(int processingCount READ processingCount NOTIFY meetingsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY hasLoadedChanged)
    Q_PROPERTY(QString loadErrorText READ loadErrorText NOTIFY loadErrorChanged)
    Q_PROPERTY(QString selectedMeetingID READ selectedMeetingID NOTIFY selectedMeetingIDChanged)
    Q_PROPERTY(bool isDetailLoading READ isDetailLoading NOTIFY isDetailLoadingChanged)
    Q_PROPERTY(QString detailErrorText READ detailErrorText NOTIFY detailErrorChanged)
    Q_PROPERTY(QString detailTab READ detailTab NOTIFY detailTabChanged)
    Q_PROPERTY(bool isDeleteConfirmationPresented READ isDeleteConfirmationPresented NOTIFY
                   isDeleteConfirmationPresentedChanged)
    Q_PROPERTY(QString deleteConfirmationText READ deleteConfirmationText NOTIFY deleteConfirmationTextChanged)
    Q_PROPERTY(QString localRecordingDeleteWarning READ localRecordingDeleteWarning NOTIFY
                   localRecordingDeleteWarningChanged)
    Q_PROPERTY(QString vaultNoteError READ vaultNoteError NOTIFY vaultNoteErrorChanged)

public:
    // The store must not be null and must outlive this object, because the getters dereference it
    // without a check. The parent follows the usual Qt ownership rules and has no bearing on the
    // store's lifetime.
    MeetingListStoreObject(store::Store<MeetingListFeature>* store, QObject* parent = nullptr);

    [[nodiscard]] QVariantList meetings() const;
    // Shares its signal with meetings, so a binding on the count is evaluated again whenever the
    // rows are announced as changed.
    [[nodiscard]] int processingCount() const;
    [[nodiscard]] bool isLoading() const { return state().isLoading; }
    [[nodiscard]] bool hasLoaded() const { return state().hasLoaded; }
    [[nodiscard]] QString loadErrorText() const;
    [[nodiscard]] QString selectedMeetingID() const;
    [[nodiscard]] bool isDetailLoading() const { return state().isDetailLoading; }
    [[nodiscard]] QString detailErrorText() const;
    // The enum is turned into its text here, so QML compares plain strings such as "summary", the
    // same words that selectTab takes.
    [[nodiscard]] QString detailTab() const { return MeetingDetailTabs::rawValue(state().detailTab); }
    [[nodiscard]] bool isDeleteConfirmationPresented() const { return state().isDeleteConfirmationPresented; }
    [[nodiscard]] QString deleteConfirmationText() const { return state().deleteConfirmationText; }
    [[nodiscard]] QString localRecordingDeleteWarning() const;
    // An absent error becomes an empty string, so QML can test the text alone and needs no
    // separate flag.
    [[nodiscard]] QString vaultNoteError() const { return state().vaultNoteError.value_or(QString()); }

    Q_INVOKABLE void viewAppeared();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openMeeting(const QString& id);
    Q_INVOKABLE void backToList();
    // "transcript", "summary" or "tasks"; anything else is ignored.
    Q_INVOKABLE void selectTab(const QString& tab);
    Q_INVOKABLE void askToDelete(const QString& id);
    Q_INVOKABLE void typeDeleteConfirmation(const QString& text);
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void dismissVaultNoteError();

Q_SIGNALS:
    // Notifies two properties, meetings and processingCount, so it has to be emitted for a change
    // in either.
    void meetingsChanged();
    void isLoadingChanged();
    void hasLoadedChanged();
    void loadErrorChanged();
    void selectedMeetingIDChanged();
    void isDetailLoadingChanged();
    void detailErrorChanged();
    void detailTabChanged();
    void isDeleteConfirmationPresentedChanged();
    void deleteConfirmationTextChanged();
    void localRecordingDeleteWarningChanged();
    void vaultNoteErrorChanged();

private:
    // A reference into the store, not a snapshot: read what is needed at once instead of keeping
    // it across a state change.
    [[nodiscard]] const MeetingListFeature::State& state() const { return m_store->state(); }

    // Borrowed: this class declares no destructor that would delete it.
    store::Store<MeetingListFeature>* m_store;
};

} // namespace sorvel::meetings
