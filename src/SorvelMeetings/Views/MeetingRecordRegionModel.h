#pragma once

#include "MeetingListStoreObject.h"
#include "MeetingRecordRegionRules.h"

#include "Platform/Desktop/PrivacySettingsOpener.h"
#include "SorvelMeetings/Recording/MeetingRecordingStoreObject.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace sorvel::meetings {

// The record region's face over the recording store: the audio source card, the picker, the
// recording card and the model card as plain maps, and one sender per control. Without a store
// everything reads its neutral value and nothing is sent.
class MeetingRecordRegionModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(sorvel::meetings::MeetingListStoreObject* listStore MEMBER m_listStore NOTIFY storesChanged)
    Q_PROPERTY(sorvel::meetings::MeetingRecordingStoreObject* recordingStore READ recordingStore WRITE
                   setRecordingStore NOTIFY storesChanged)
    // Whether the system has privacy settings to send the user to (the live desktop has none).
    Q_PROPERTY(bool privacySettingsAvailable READ privacySettingsAvailable CONSTANT)
    Q_PROPERTY(bool canEditRecordingSetup READ canEditRecordingSetup NOTIFY changed)
    // {isOn, enabled, opacity, tooltip, stateLine}
    Q_PROPERTY(QVariantMap microphone READ microphone NOTIFY changed)
    // {kind, name, iconSource}: kind "glyph", "symbol" or "application"
    Q_PROPERTY(QVariantMap selectedSourceIcon READ selectedSourceIcon NOTIFY changed)
    Q_PROPERTY(QString selectedSourceTitle READ selectedSourceTitle NOTIFY changed)
    Q_PROPERTY(QString audioSourceHint READ audioSourceHint NOTIFY changed)
    Q_PROPERTY(bool showsRefreshButton READ showsRefreshButton NOTIFY changed)
    Q_PROPERTY(bool showsCardCallout READ showsCardCallout NOTIFY changed)
    Q_PROPERTY(bool showsPickerCallout READ showsPickerCallout NOTIFY changed)
    Q_PROPERTY(bool showsPickerLoading READ showsPickerLoading NOTIFY changed)
    // Tiles as {title, kind, name, iconSource, isSelected, index}; index names the tile to choose().
    Q_PROPERTY(QVariantList fixedTiles READ fixedTiles NOTIFY changed)
    Q_PROPERTY(QVariantList applicationsWithAudio READ applicationsWithAudio NOTIFY changed)
    Q_PROPERTY(QVariantList applicationsWithoutAudio READ applicationsWithoutAudio NOTIFY changed)
    // {buttonIcon, buttonColor, canUseButton, looksAvailable, title, message, showsDiarization,
    //  diarizationFraction (absent: indeterminate), diarizationCaption, errorMessage (absent: no
    //  banner), errorActions [{title, pane}], canRetryTranscription}
    Q_PROPERTY(QVariantMap recordingCard READ recordingCard NOTIFY changed)
    // {iconName, iconColor, title, message, showsProgress, progressFraction (absent: indeterminate),
    //  percentText, showsPrepareButton, prepareLabel, prepareEnabled}
    Q_PROPERTY(QVariantMap runtimeCard READ runtimeCard NOTIFY changed)

public:
    explicit MeetingRecordRegionModel(QObject* parent = nullptr);

    // Where the permission buttons lead; tests replace it.
    platform::PrivacySettingsOpener privacySettings = platform::PrivacySettingsOpener::live();

    [[nodiscard]] MeetingRecordingStoreObject* recordingStore() const { return m_recordingStore; }
    void setRecordingStore(MeetingRecordingStoreObject* store);
    [[nodiscard]] bool privacySettingsAvailable() const { return privacySettings.isAvailable(); }
    [[nodiscard]] bool canEditRecordingSetup() const;
    [[nodiscard]] QVariantMap microphone() const;
    [[nodiscard]] QVariantMap selectedSourceIcon() const;
    [[nodiscard]] QString selectedSourceTitle() const;
    [[nodiscard]] QString audioSourceHint() const;
    [[nodiscard]] bool showsRefreshButton() const;
    [[nodiscard]] bool showsCardCallout() const;
    [[nodiscard]] bool showsPickerCallout() const;
    [[nodiscard]] bool showsPickerLoading() const;
    [[nodiscard]] QVariantList fixedTiles() const;
    [[nodiscard]] QVariantList applicationsWithAudio() const;
    [[nodiscard]] QVariantList applicationsWithoutAudio() const;
    [[nodiscard]] QVariantMap recordingCard() const;
    [[nodiscard]] QVariantMap runtimeCard() const;

    // The record mode came on screen: the list store is told first, then the recording store.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void setMicrophone(bool on);
    Q_INVOKABLE void refreshApplications();
    // The audio source row was pressed; the list is asked for only while there is none.
    Q_INVOKABLE void pressSourceRow();
    // group: "fixed", "withAudio" or "withoutAudio"; index into that group's tiles.
    Q_INVOKABLE void choose(const QString& group, int index);
    Q_INVOKABLE void toggleRecording();
    Q_INVOKABLE void retryTranscription();
    Q_INVOKABLE void prepareRuntime();
    // pane: "microphone" or "screenCapture"; nothing where the system has no such settings.
    Q_INVOKABLE void openPrivacySettings(const QString& pane);

    void classBegin() override;
    void componentComplete() override {}

Q_SIGNALS:
    void storesChanged();
    void changed();

private:
    [[nodiscard]] const MeetingRecordRegionRules::RecordingState* state() const;
    void send(MeetingRecordingFeature::Action action) const;
    [[nodiscard]] std::vector<MeetingRecordRegionRules::PickerTile> group(const QString& name) const;
    [[nodiscard]] QVariantMap iconMap(const MeetingRecordRegionRules::SourceIcon& icon) const;
    [[nodiscard]] QVariantList tileList(const std::vector<MeetingRecordRegionRules::PickerTile>& tiles) const;

    QPointer<MeetingListStoreObject> m_listStore;
    QPointer<MeetingRecordingStoreObject> m_recordingStore;
    QMetaObject::Connection m_connection;
    // Icon addresses by application, until the store lists the applications again: finding one
    // may read every desktop entry, and the maps are rebuilt on each change of the store.
    mutable QHash<QString, QString> m_iconSources;
};

} // namespace sorvel::meetings
