#pragma once

#include "MeetingListStoreObject.h"
#include "MeetingRowsModel.h"
#include "MeetingsShellRules.h"

#include "SorvelMeetings/Recording/MeetingRecordingStoreObject.h"

#include "SorvelMeetings/MeetingTranscriptAudioLocator.h"
#include "SorvelMeetings/MeetingTranscriptAudioPlayer.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace sorvel::meetings {

// The meetings window's own state (mode, filter, search text, open menus) and every rule its views
// show, read from the list store; the views bind these and send through the invokables.
class MeetingsShellModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(sorvel::meetings::MeetingListStoreObject* listStore READ listStore WRITE setListStore NOTIFY
                   listStoreChanged)
    Q_PROPERTY(sorvel::meetings::MeetingRecordingStoreObject* recordingStore READ recordingStore WRITE
                   setRecordingStore NOTIFY recordingStoreChanged)
    // The meetings a window without a list store shows, in the server's list form
    // ({id, title, status, started_at, created_at}); ignored while a list store is given.
    Q_PROPERTY(QVariantList staticMeetings READ staticMeetingsList WRITE setStaticMeetingsList NOTIFY changed)
    // "list" or "record"
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
    // "all", "shared" or "archive"
    Q_PROPERTY(QString selectedFilter READ selectedFilter WRITE setSelectedFilter NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool detailMoreMenuOpen READ detailMoreMenuOpen WRITE setDetailMoreMenuOpen NOTIFY changed)
    // Whether a record region is there to switch to; until it is, nothing offers a new recording.
    Q_PROPERTY(bool canStartRecording READ canStartRecording WRITE setCanStartRecording NOTIFY changed)
    // The record region's source picker is open, and whether it lists every application.
    Q_PROPERTY(bool audioSourceAppPickerOpen READ audioSourceAppPickerOpen WRITE setAudioSourceAppPickerOpen NOTIFY
                   changed)
    Q_PROPERTY(bool showAllApplications READ showAllApplications WRITE setShowAllApplications NOTIFY changed)
    // The recording store's status ("idle" without one).
    Q_PROPERTY(QString recordingStatus READ recordingStatus NOTIFY changed)
    Q_PROPERTY(sorvel::meetings::MeetingRowsModel* rows READ rows CONSTANT)
    Q_PROPERTY(sorvel::meetings::MeetingTranscriptAudioPlayer* transcriptPlayer READ transcriptPlayer CONSTANT)

    // "list", "record" or "detail"
    Q_PROPERTY(QString region READ region NOTIFY changed)
    Q_PROPERTY(int regionWidth READ regionWidth NOTIFY changed)
    Q_PROPERTY(QString textExportErrorText READ textExportErrorText NOTIFY changed)
    Q_PROPERTY(QString textExportSavedFilename READ textExportSavedFilename NOTIFY changed)

    Q_PROPERTY(QString listSubtitle READ listSubtitle NOTIFY changed)
    // One entry per filter: {filter, title, count, isSelected}.
    Q_PROPERTY(QVariantList filters READ filters NOTIFY changed)
    // "loading", "loadError" or "rows"
    Q_PROPERTY(QString listBody READ listBody NOTIFY changed)
    Q_PROPERTY(bool hasVisibleMeetings READ hasVisibleMeetings NOTIFY changed)
    // {iconName, title, message}
    Q_PROPERTY(QVariantMap emptyState READ emptyState NOTIFY changed)
    Q_PROPERTY(QString loadErrorText READ loadErrorText NOTIFY changed)
    Q_PROPERTY(QString deleteErrorText READ deleteErrorText NOTIFY changed)
    Q_PROPERTY(QString rowExportErrorText READ rowExportErrorText NOTIFY changed)
    Q_PROPERTY(QString vaultNoteError READ vaultNoteError NOTIFY changed)
    Q_PROPERTY(QString localRecordingWarningMessage READ localRecordingWarningMessage NOTIFY changed)
    Q_PROPERTY(QString localRecordingWarningPath READ localRecordingWarningPath NOTIFY changed)

    Q_PROPERTY(QString detailTitle READ detailTitle NOTIFY changed)
    Q_PROPERTY(QString detailMetaText READ detailMetaText NOTIFY changed)
    Q_PROPERTY(QString memoryChipText READ memoryChipText NOTIFY changed)
    Q_PROPERTY(bool isMemorySaved READ isMemorySaved NOTIFY changed)
    // "loading", "error", "content" or "none"
    Q_PROPERTY(QString detailLowerArea READ detailLowerArea NOTIFY changed)
    Q_PROPERTY(QString detailErrorText READ detailErrorText NOTIFY changed)
    Q_PROPERTY(bool canCopyTranscript READ canCopyTranscript NOTIFY changed)
    Q_PROPERTY(bool canExportSummary READ canExportSummary NOTIFY changed)
    // The chosen graph as {id, title, initials, colorRole}; empty when the choice is automatic.
    Q_PROPERTY(QVariantMap selectedGraph READ selectedGraph NOTIFY changed)
    // Graphs the picker offers: {id, title, isChecked}.
    Q_PROPERTY(QVariantList graphMenu READ graphMenu NOTIFY changed)

    Q_PROPERTY(bool showReviewCard READ showReviewCard NOTIFY changed)
    // {iconName, title, message, tint, errorText, showsTitleField, titleFieldEnabled, action,
    //  buttonLabel, buttonIcon, isBusy, buttonEnabled}
    Q_PROPERTY(QVariantMap reviewCard READ reviewCard NOTIFY changed)

public:
    explicit MeetingsShellModel(QObject* parent = nullptr);
    ~MeetingsShellModel() override;

    // "Now" for the detail's ages; tests pin it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    void setAudioLocator(MeetingTranscriptAudioLocator locator);

    [[nodiscard]] MeetingListStoreObject* listStore() const { return m_listStore; }
    void setListStore(MeetingListStoreObject* store);
    [[nodiscard]] QString mode() const;
    void setMode(const QString& mode);
    [[nodiscard]] QString selectedFilter() const { return MeetingFilters::rawValue(m_filter); }
    void setSelectedFilter(const QString& filter);
    [[nodiscard]] QString query() const { return m_query; }
    void setQuery(const QString& query);
    [[nodiscard]] bool detailMoreMenuOpen() const { return m_detailMoreMenuOpen; }
    void setDetailMoreMenuOpen(bool open);
    [[nodiscard]] MeetingRecordingStoreObject* recordingStore() const { return m_recordingStore; }
    void setRecordingStore(MeetingRecordingStoreObject* store);
    // The shell of a preview: these meetings and no stores.
    void setStaticMeetings(std::vector<MeetingListItem> meetings);
    [[nodiscard]] QVariantList staticMeetingsList() const;
    void setStaticMeetingsList(const QVariantList& meetings);
    [[nodiscard]] bool canStartRecording() const { return m_canStartRecording; }
    void setCanStartRecording(bool can);
    [[nodiscard]] bool audioSourceAppPickerOpen() const { return m_audioSourceAppPickerOpen; }
    void setAudioSourceAppPickerOpen(bool open);
    [[nodiscard]] bool showAllApplications() const { return m_showAllApplications; }
    void setShowAllApplications(bool show);
    [[nodiscard]] QString recordingStatus() const;
    [[nodiscard]] MeetingRowsModel* rows() const { return m_rows.get(); }
    [[nodiscard]] MeetingTranscriptAudioPlayer* transcriptPlayer() const { return m_player.get(); }

    [[nodiscard]] QString region() const;
    [[nodiscard]] int regionWidth() const;
    [[nodiscard]] QString textExportErrorText() const;
    [[nodiscard]] QString textExportSavedFilename() const;
    [[nodiscard]] QString listSubtitle() const;
    [[nodiscard]] QVariantList filters() const;
    [[nodiscard]] QString listBody() const;
    [[nodiscard]] bool hasVisibleMeetings() const { return !m_rows->rows().empty(); }
    [[nodiscard]] QVariantMap emptyState() const;
    [[nodiscard]] QString loadErrorText() const;
    [[nodiscard]] QString deleteErrorText() const;
    [[nodiscard]] QString rowExportErrorText() const;
    [[nodiscard]] QString vaultNoteError() const;
    [[nodiscard]] QString localRecordingWarningMessage() const;
    [[nodiscard]] QString localRecordingWarningPath() const;
    [[nodiscard]] QString detailTitle() const;
    [[nodiscard]] QString detailMetaText() const;
    [[nodiscard]] QString memoryChipText() const;
    [[nodiscard]] bool isMemorySaved() const;
    [[nodiscard]] QString detailLowerArea() const;
    [[nodiscard]] QString detailErrorText() const;
    [[nodiscard]] bool canCopyTranscript() const;
    [[nodiscard]] bool canExportSummary() const;
    [[nodiscard]] QVariantMap selectedGraph() const;
    [[nodiscard]] QVariantList graphMenu() const;
    [[nodiscard]] bool showReviewCard() const;
    [[nodiscard]] QVariantMap reviewCard() const;

    // The shell came on screen, or left it.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    Q_INVOKABLE void openRow(const QString& meetingID);
    // The new-recording button: past the recording's source gate, a fresh set-up and the record
    // mode; a closed gate only puts its notice up.
    Q_INVOKABLE void attemptOpenRecordingSetup();
    // The detail's record button: back to the list, then as the new-recording button.
    Q_INVOKABLE void recordFromDetail();
    Q_INVOKABLE void backToList();
    Q_INVOKABLE void retryDelete();
    Q_INVOKABLE void retryRowExport();
    Q_INVOKABLE void copyDetailTranscript();
    // kind: "transcript" or "summary"
    Q_INVOKABLE void exportDetailText(const QString& kind);
    Q_INVOKABLE void pressReviewAction();
    // The delete sheet was closed by Escape or a press outside it: a cancel only while the store
    // still shows it, so the store's own close on confirm never reads as one.
    Q_INVOKABLE void deleteSheetDismissed();

Q_SIGNALS:
    void listStoreChanged();
    void recordingStoreChanged();
    void changed();

private:
    [[nodiscard]] const MeetingListFeature::State* state() const;
    [[nodiscard]] const MeetingRecordingFeature::State* recordingState() const;
    [[nodiscard]] const std::vector<MeetingListItem>& meetings() const;
    void sendRecording(MeetingRecordingFeature::Action action);
    void recordingFieldChanged(int index);
    void refresh();
    // The detail's recording goes into the player when the open meeting's import changes.
    void followDetailAudio();

    QPointer<MeetingListStoreObject> m_listStore;
    QMetaObject::Connection m_storeConnection;
    QPointer<MeetingRecordingStoreObject> m_recordingStore;
    QMetaObject::Connection m_recordingConnection;
    // The status last seen, so that only a change to a new one reloads the list.
    MeetingRecordingStatus m_recordingStatus = MeetingRecordingStatus::idle;
    std::vector<MeetingListItem> m_staticMeetings;
    bool m_canStartRecording = false;
    bool m_audioSourceAppPickerOpen = false;
    bool m_showAllApplications = false;
    MeetingShellMode m_mode = MeetingShellMode::list;
    MeetingFilter m_filter = MeetingFilter::all;
    QString m_query;
    bool m_detailMoreMenuOpen = false;
    std::unique_ptr<MeetingRowsModel> m_rows;
    std::unique_ptr<MeetingTranscriptAudioPlayer> m_player;
    MeetingTranscriptAudioLocator m_locator;
    bool m_detailShown = false;
    std::optional<QString> m_loadedImportID;
};

} // namespace sorvel::meetings
