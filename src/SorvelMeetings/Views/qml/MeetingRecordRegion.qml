import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Meetings.Recording
import Sorvel.Meetings.Views

// The meetings window's record mode: back to the list, the intro, what to record, the recording
// card, the local model's readiness and where the recording is kept. It reads the recording
// store and sends to it; the list store only hears that the set-up came on screen.
Item {
    id: root
    // Either store may be absent: the region then shows its neutral look and sends nothing.
    property MeetingListStoreObject listStore: null
    property MeetingRecordingStoreObject recordingStore: null
    // The shell's own state for the picker; the region keeps it unless the shell binds its own.
    property bool audioSourceAppPickerOpen: false
    property bool showAllApplications: false
    readonly property alias regionModel: regionModel
    // "Ко всем встречам": the shell goes back to its list.
    signal backRequested()

    implicitHeight: column.implicitHeight

    MeetingRecordRegionModel {
        id: regionModel
        listStore: root.listStore
        recordingStore: root.recordingStore
    }
    // Each time the mode comes on screen, once it stands: the stores answer at once, and a
    // shell loading the region would re-decide its region mid-load.
    Component.onCompleted: if (visible) Qt.callLater(regionModel.appeared)
    onVisibleChanged: if (visible) Qt.callLater(regionModel.appeared)

    ColumnLayout {
        id: column
        width: root.width
        spacing: 0

        AbstractButton {
            objectName: "backToMeetings"
            Layout.bottomMargin: 18
            padding: 0
            contentItem: Row {
                spacing: 6
                SorvelIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "undo"
                    size: 14
                    color: SorvelDesign.ink3
                    strokeWidth: 1.5
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Ко всем встречам"
                    font: SorvelDesign.body(13)
                    color: SorvelDesign.ink3
                }
            }
            onClicked: root.backRequested()
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 24
            spacing: 8
            Item {
                Layout.fillWidth: true
                implicitHeight: title.implicitHeight * title.scale
                Row {
                    id: title
                    // One line, shrinking to no less than 0.84 of its size to fit.
                    scale: Math.max(0.84, Math.min(1, parent.width / Math.max(1, implicitWidth)))
                    transformOrigin: Item.TopLeft
                    Text {
                        text: "Запись "
                        font: SorvelDesign.display(36)
                        color: SorvelDesign.ink
                    }
                    Text {
                        text: "встречи"
                        font: SorvelDesign.displayItalic(36)
                        color: SorvelDesign.accent
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                text: "Запиши встречу — расшифрую её на устройстве и соберу итоги."
                font: SorvelDesign.body(14)
                color: SorvelDesign.ink2
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize + 4
                wrapMode: Text.Wrap
            }
        }

        MeetingAudioSourceCard {
            objectName: "audioSourceCard"
            Layout.fillWidth: true
            Layout.bottomMargin: 14
            regionModel: regionModel
            pickerOpen: root.audioSourceAppPickerOpen
            showAllApplications: root.showAllApplications
            onPickerOpenRequested: open => root.audioSourceAppPickerOpen = open
            onShowAllRequested: root.showAllApplications = true
            onOpenSettings: regionModel.openPrivacySettings("screenCapture")
        }

        MeetingRecordingCard {
            objectName: "recordingCard"
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            regionModel: regionModel
        }

        MeetingLocalTranscriptionCard {
            objectName: "localTranscriptionCard"
            Layout.fillWidth: true
            regionModel: regionModel
        }

        MeetingLocalRetentionNote {
            objectName: "localRetentionNote"
            Layout.fillWidth: true
            Layout.topMargin: 16
        }
    }
}
