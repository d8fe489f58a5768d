/*
 * Declares a QML-facing object over a meeting list store that it observes but does not keep alive.
 * Reads go through state() and fall back to false or an empty string when there is no store, while
 * invokables hand actions to send. Bindings therefore follow a loop: an invokable sends an action,
 * the store changes a field, and that field's signal makes QML call the getter again.
 */
#pragma once

#include "SorvelMeetings/MeetingListFeature.h"
#include "SorvelMeetings/Store/Store.h"
#include "SorvelMeetings/Store/StoreAdaptor.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace sorvel::meetings {

using MeetingListStore = store::Store<MeetingListFeature>;

// The QML face of the meetings list store: one property per plain field the views bind, each
// told only when its own field changes, and one invokable per action the views send. Fields the
// views read through derived rules reach them through MeetingsShellModel.
class MeetingListStoreObject : public store::StoreAdaptor {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the host over its store")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isDetailLoading READ isDetailLoading NOTIFY isDetailLoadingChanged)
    Q_PROPERTY(bool areGraphsLoading READ areGraphsLoading NOTIFY areGraphsLoadingChanged)
    Q_PROPERTY(bool isAutoGraphSelected READ isAutoGraphSelected NOTIFY isAutoGraphSelectedChanged)
    Q_PROPERTY(QString detailTitleInput READ detailTitleInput NOTIFY detailTitleInputChanged)
    Q_PROPERTY(bool isPreparingSummary READ isPreparingSummary NOTIFY isPreparingSummaryChanged)
    Q_PROPERTY(bool isSavingToMemory READ isSavingToMemory NOTIFY isSavingToMemoryChanged)
    Q_PROPERTY(bool isFinalizingMeeting READ isFinalizingMeeting NOTIFY isFinalizingMeetingChanged)
    Q_PROPERTY(bool isDeleteConfirmationPresented READ isDeleteConfirmationPresented NOTIFY
                   isDeleteConfirmationPresentedChanged)
    Q_PROPERTY(QString deleteConfirmationText READ deleteConfirmationText NOTIFY deleteConfirmationTextValueChanged)
    Q_PROPERTY(bool isDeletingMeeting READ isDeletingMeeting NOTIFY isDeletingMeetingChanged)
public:
    // A null store is allowed: the object then reads as idle and swallows actions. The store
    // cannot be swapped later, so a different store needs a new object.
    explicit MeetingListStoreObject(MeetingListStore* store, QObject* parent = nullptr);

    // For C++ callers that derive values from several fields at once; QML has no access to it.
    // Check for null on every call, as the store may be gone by then.
    [[nodiscard]] const MeetingListFeature::State* state() const;
    // Also open to C++ callers, for actions that have no invokable here.
    void send(MeetingListFeature::Action action);

    // The null test comes first in each getter, so a missing store reads as false and the state is
    // not dereferenced.
    [[nodiscard]] bool isLoading() const { return state() && state()->isLoading; }
    [[nodiscard]] bool isDetailLoading() const { return state() && state()->isDetailLoading; }
    [[nodiscard]] bool areGraphsLoading() const { return state() && state()->areGraphsLoading; }
    [[nodiscard]] bool isAutoGraphSelected() const { return state() && state()->isAutoGraphSelected; }
    // Returns a copy, so the caller's string stays valid when the field changes afterwards.
    [[nodiscard]] QString detailTitleInput() const { return state() ? state()->detailTitleInput : QString(); }
    [[nodiscard]] bool isPreparingSummary() const { return state() && state()->isPreparingSummary; }
    [[nodiscard]] bool isSavingToMemory() const { return state() && state()->isSavingToMemory; }
    [[nodiscard]] bool isFinalizingMeeting() const { return state() && state()->isFinalizingMeeting; }
    [[nodiscard]] bool isDeleteConfirmationPresented() const {
        return state() && state()->isDeleteConfirmationPresented;
    }
    // Reads the store's text, not what a text field holds; the two agree once
    // deleteConfirmationTextChanged has gone through the store.
    [[nodiscard]] QString deleteConfirmationText() const {
        return state() ? state()->deleteConfirmationText : QString();
    }
    [[nodiscard]] bool isDeletingMeeting() const { return state() && state()->isDeletingMeeting; }

    // From here on, each invokable stands for one user or view event and returns nothing; its
    // outcome shows only in later state changes.
    Q_INVOKABLE void viewAppeared();
    Q_INVOKABLE void refreshTapped();
    Q_INVOKABLE void recordSetupAppeared();
    // Takes the plain string that QML holds and wraps it as a meeting ID, so views need not know
    // the ID type.
    Q_INVOKABLE void meetingTapped(const QString& id);
    Q_INVOKABLE void backToListTapped();
    Q_INVOKABLE void detailRetryTapped();
    // Empty asks the server to choose.
    Q_INVOKABLE void graphSelected(const QString& graphID);
    Q_INVOKABLE void detailTitleChanged(const QString& title);
    Q_INVOKABLE void prepareSummaryTapped();
    Q_INVOKABLE void saveToMemoryTapped();
    Q_INVOKABLE void finalizeMeetingTapped();
    Q_INVOKABLE void vaultNoteErrorDismissed();
    // kind: "transcript" or "summary"
    Q_INVOKABLE void rowTextExportTapped(const QString& id, const QString& kind);
    Q_INVOKABLE void textExportRetryTapped();
    Q_INVOKABLE void textExportViewDisappeared();
    // Names its row by ID, whereas deleteMenuTapped carries none.
    Q_INVOKABLE void rowDeleteMenuTapped(const QString& id);
    Q_INVOKABLE void deleteMenuTapped();
    Q_INVOKABLE void deleteConfirmationTextChanged(const QString& text);
    Q_INVOKABLE void deleteConfirmationCancelled();
    Q_INVOKABLE void deleteConfirmationConfirmed();

Q_SIGNALS:
    // Any field changed: the derived rules read many at once.
    void stateChanged();
    // Emitted through the field mapping set up in the constructor; a new property needs its signal
    // here and a matching mapping there.
    void isLoadingChanged();
    void isDetailLoadingChanged();
    void areGraphsLoadingChanged();
    void isAutoGraphSelectedChanged();
    void detailTitleInputChanged();
    void isPreparingSummaryChanged();
    void isSavingToMemoryChanged();
    void isFinalizingMeetingChanged();
    void isDeleteConfirmationPresentedChanged();
    // Must not be renamed to match its property: an invokable called deleteConfirmationTextChanged
    // already exists in this class.
    void deleteConfirmationTextValueChanged();
    void isDeletingMeetingChanged();

private:
    // Becomes null by itself when the store is destroyed, which is what makes the null checks in
    // the getters and in send meaningful.
    QPointer<MeetingListStore> m_store;
};

} // namespace sorvel::meetings
