import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Sorvel.DesignSystem
import Sorvel.Meetings.Views

// The list region: header, search, pills, the notices about deletion and export, then the body in
// one of its states. Every press goes to the shell, which sends it to the store.
ColumnLayout {
    id: content
    required property MeetingsShellModel shell
    readonly property var store: shell.listStore

    spacing: 0

    // Header: the title, the counts line and the new-recording button.
    RowLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 22
        spacing: 16
        ColumnLayout {
            Layout.minimumWidth: 240
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: "Твои <i><font color=\"" + SorvelDesign.accent + "\">встречи</font></i>"
                textFormat: Text.StyledText
                font: SorvelDesign.display(40)
                color: SorvelDesign.ink
                fontSizeMode: Text.HorizontalFit
                minimumPointSize: 40 * 0.84
                minimumPixelSize: 40 * 0.84
            }
            Text {
                objectName: "listSubtitle"
                Layout.fillWidth: true
                text: content.shell.listSubtitle
                textFormat: Text.PlainText
                font: SorvelDesign.body(14)
                color: SorvelDesign.ink2
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize + 4
                wrapMode: Text.Wrap
            }
        }
        // Offered only where a record region is there to switch to.
        Item {
            visible: content.shell.canStartRecording
            Layout.alignment: Qt.AlignBottom
            implicitWidth: newRecording.implicitWidth
            implicitHeight: newRecording.implicitHeight
            DropShadow {
                cached: true
                anchors.fill: newRecording
                source: newRecording
                color: Qt.alpha(SorvelDesign.accent, 0.22)
                radius: 12
                samples: 25
                verticalOffset: 6
                transparentBorder: true
            }
            SorvelButton {
                id: newRecording
                objectName: "newRecording"
                variant: "danger"
                text: "Новая запись"
                contentItem: Row {
                    spacing: 8
                    SorvelIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "record"
                        size: 14
                        color: "white"
                        strokeWidth: 1.5
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: newRecording.text
                        font: newRecording.font
                        color: newRecording.foreground
                    }
                }
                onClicked: content.shell.attemptOpenRecordingSetup()
            }
        }
    }

    // Search and the fixed graph box.
    RowLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 16
        spacing: 10
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 42
            radius: 12
            color: SorvelDesign.surface
            border.width: 1
            border.color: SorvelDesign.line
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 8
                SorvelIcon {
                    name: "search"
                    size: 16
                    color: SorvelDesign.ink3
                    strokeWidth: 1.5
                }
                TextField {
                    id: search
                    objectName: "searchField"
                    Layout.fillWidth: true
                    background: null
                    padding: 0
                    placeholderText: "Поиск по теме, спикеру, тегу…"
                    placeholderTextColor: SorvelDesign.ink3
                    font: SorvelDesign.body(14)
                    color: SorvelDesign.ink
                    text: content.shell.query
                    onTextEdited: content.shell.query = text
                }
                AbstractButton {
                    objectName: "searchClear"
                    visible: content.shell.query !== ""
                    implicitWidth: 24
                    implicitHeight: 24
                    contentItem: SorvelIcon {
                        name: "x"
                        size: 12
                        color: SorvelDesign.ink3
                        strokeWidth: 1.5
                    }
                    onClicked: content.shell.query = ""
                }
            }
        }
        Rectangle {
            implicitHeight: 42
            implicitWidth: graphBox.implicitWidth + 28
            radius: 12
            color: SorvelDesign.surface
            border.width: 1
            border.color: SorvelDesign.line
            opacity: 0.62
            Row {
                id: graphBox
                anchors.centerIn: parent
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Все графы"
                    font: SorvelDesign.body(13)
                    color: SorvelDesign.ink
                }
                SorvelIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "more"
                    size: 12
                    color: SorvelDesign.ink3
                    strokeWidth: 1.5
                }
            }
        }
    }

    Row {
        Layout.bottomMargin: 18
        spacing: 6
        Repeater {
            model: content.shell.filters
            MeetingFilterPill {
                objectName: "pill-" + modelData.filter
                title: modelData.title
                count: modelData.count
                isSelected: modelData.isSelected
                onClicked: content.shell.selectedFilter = modelData.filter
            }
        }
    }

    MeetingLocalRecordingDeleteWarningBanner {
        visible: content.shell.localRecordingWarningMessage !== ""
        Layout.fillWidth: true
        Layout.bottomMargin: visible ? 12 : 0
        message: content.shell.localRecordingWarningMessage
        recordingPath: content.shell.localRecordingWarningPath
    }
    MeetingVaultNoteErrorBanner {
        visible: content.shell.vaultNoteError !== ""
        Layout.fillWidth: true
        Layout.bottomMargin: visible ? 12 : 0
        message: content.shell.vaultNoteError
        onDismiss: content.store && content.store.vaultNoteErrorDismissed()
    }
    MeetingLoadErrorBanner {
        objectName: "deleteErrorBanner"
        visible: content.shell.deleteErrorText !== ""
        Layout.fillWidth: true
        Layout.bottomMargin: visible ? 12 : 0
        message: content.shell.deleteErrorText
        isLoading: content.store ? content.store.isDeletingMeeting : false
        onRetry: content.shell.retryDelete()
    }
    MeetingLoadErrorBanner {
        objectName: "rowExportErrorBanner"
        visible: content.shell.rowExportErrorText !== ""
        Layout.fillWidth: true
        Layout.bottomMargin: visible ? 12 : 0
        message: content.shell.rowExportErrorText
        onRetry: content.shell.retryRowExport()
    }

    MeetingLoadingState {
        objectName: "listLoading"
        visible: content.shell.listBody === "loading"
        Layout.fillWidth: true
    }
    MeetingLoadErrorState {
        objectName: "listLoadError"
        visible: content.shell.listBody === "loadError"
        Layout.fillWidth: true
        message: content.shell.loadErrorText
        onRetry: content.store && content.store.refreshTapped()
    }
    MeetingLoadErrorBanner {
        objectName: "loadErrorLine"
        visible: content.shell.listBody === "rows" && content.shell.loadErrorText !== ""
        Layout.fillWidth: true
        Layout.bottomMargin: visible ? 12 : 0
        message: content.shell.loadErrorText
        isLoading: content.store ? content.store.isLoading : false
        onRetry: content.store && content.store.refreshTapped()
    }
    MeetingEmptyState {
        objectName: "listEmpty"
        visible: content.shell.listBody === "rows" && !content.shell.hasVisibleMeetings
        Layout.fillWidth: true
        iconName: content.shell.emptyState.iconName
        title: content.shell.emptyState.title
        message: content.shell.emptyState.message
    }
    ListView {
        id: rowsView
        objectName: "meetingRows"
        visible: content.shell.listBody === "rows"
        Layout.fillWidth: true
        implicitHeight: contentHeight
        interactive: false
        spacing: 8
        model: content.shell.rows
        delegate: MeetingListRow {
            objectName: "row-" + meetingID
            width: rowsView.width
            isDeleting: content.store ? content.store.isDeletingMeeting : false
            onOpen: content.shell.openRow(meetingID)
            onExportTranscript: content.store && content.store.rowTextExportTapped(meetingID, "transcript")
            onExportSummary: content.store && content.store.rowTextExportTapped(meetingID, "summary")
            onDeleteChosen: content.store && content.store.rowDeleteMenuTapped(meetingID)
        }
        add: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutQuad }
            NumberAnimation { property: "y"; from: -20; duration: 220; easing.type: Easing.OutQuad }
        }
        remove: Transition {
            NumberAnimation { property: "opacity"; to: 0; duration: 220; easing.type: Easing.OutQuad }
        }
        displaced: Transition {
            NumberAnimation { properties: "y"; duration: 220; easing.type: Easing.OutQuad }
        }
    }
}
