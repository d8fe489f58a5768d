import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Meetings.Recording
import Sorvel.Meetings.Views

// The meetings window's content over the list and recording stores: the export notes, then the
// region the shell chooses in a scroll area, and the typed delete confirmation. Without stores it
// is a preview of `staticMeetings`.
Rectangle {
    id: root
    property MeetingListStoreObject listStore: null
    property MeetingRecordingStoreObject recordingStore: null
    property var staticMeetings: []
    // A shell embedded without the record mode hides both record buttons.
    property bool hasRecordRegion: true
    readonly property alias shell: shellModel

    color: SorvelDesign.bg

    MeetingsShellModel {
        id: shellModel
        listStore: root.listStore
        recordingStore: root.recordingStore
        staticMeetings: root.staticMeetings
        canStartRecording: root.hasRecordRegion
    }
    Component.onCompleted: {
        shellModel.appeared();
        // A sheet the store already shows when the view comes.
        if (root.listStore && root.listStore.isDeleteConfirmationPresented)
            deleteSheet.open();
    }
    Component.onDestruction: shellModel.disappeared()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        MeetingLoadErrorBanner {
            objectName: "textExportErrorBanner"
            visible: shellModel.textExportErrorText !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: visible ? 12 : 0
            message: shellModel.textExportErrorText
            onRetry: root.listStore && root.listStore.textExportRetryTapped()
        }
        Text {
            objectName: "savedNote"
            visible: shellModel.textExportSavedFilename !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: visible ? 12 : 0
            text: "Сохранено: " + shellModel.textExportSavedFilename
            textFormat: Text.PlainText
            font: SorvelDesign.body(12)
            color: SorvelDesign.ink2
        }
        ScrollView {
            id: scroll
            objectName: "shellScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            contentHeight: frame.height

            Item {
                id: frame
                readonly property real columnWidth: Math.min(shellModel.regionWidth, scroll.availableWidth - 48)
                width: scroll.availableWidth
                height: regionHolder.height + 32 + 90

                Item {
                    id: regionHolder
                    x: (frame.width - frame.columnWidth) / 2
                    y: 32
                    width: frame.columnWidth
                    height: listLoader.item && listLoader.active ? listLoader.item.implicitHeight
                          : detailLoader.item && detailLoader.active ? detailLoader.item.implicitHeight
                          : recordLoader.item && recordLoader.active ? recordLoader.item.implicitHeight : 0

                    Loader {
                        id: listLoader
                        objectName: "listRegion"
                        active: shellModel.region === "list"
                        width: parent.width
                        sourceComponent: MeetingListContent {
                            shell: shellModel
                        }
                    }
                    Loader {
                        id: detailLoader
                        objectName: "detailRegion"
                        active: shellModel.region === "detail"
                        width: parent.width
                        sourceComponent: MeetingDetailContent {
                            shell: shellModel
                        }
                    }
                    Loader {
                        id: recordLoader
                        objectName: "recordRegion"
                        active: shellModel.region === "record"
                        width: parent.width
                        // The region tells both stores it came on screen; the picker's flags
                        // live in the shell, so they outlast the region between visits.
                        sourceComponent: MeetingRecordRegion {
                            listStore: shellModel.listStore
                            recordingStore: shellModel.recordingStore
                            audioSourceAppPickerOpen: shellModel.audioSourceAppPickerOpen
                            showAllApplications: shellModel.showAllApplications
                            onAudioSourceAppPickerOpenChanged: shellModel.audioSourceAppPickerOpen = audioSourceAppPickerOpen
                            onShowAllApplicationsChanged: shellModel.showAllApplications = showAllApplications
                            onBackRequested: shellModel.mode = "list"
                        }
                    }
                }
            }
        }
    }

    Popup {
        id: deleteSheet
        objectName: "deleteSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 460 + 48
        padding: 24
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle {
            color: SorvelDesign.bg
            radius: 16
            border.width: 1
            border.color: SorvelDesign.line
        }
        contentItem: MeetingDeleteAllConfirmationSheet {
            text: root.listStore ? root.listStore.deleteConfirmationText : ""
            isWorking: root.listStore ? root.listStore.isDeletingMeeting : false
            onTextEdited: text => root.listStore && root.listStore.deleteConfirmationTextChanged(text)
            onCancel: root.listStore && root.listStore.deleteConfirmationCancelled()
            onConfirm: root.listStore && root.listStore.deleteConfirmationConfirmed()
        }
        // The store closes the sheet itself on cancel and confirm; only a close of the popup's own
        // (Escape, a press outside) is a dismissal to report.
        onClosed: shellModel.deleteSheetDismissed()
    }
    Connections {
        target: root.listStore
        function onIsDeleteConfirmationPresentedChanged() {
            if (root.listStore.isDeleteConfirmationPresented)
                deleteSheet.open();
            else
                deleteSheet.close();
        }
    }
}
