import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Meetings.Views

// Copy the transcript, and the menu with the two exports and deletion.
RowLayout {
    id: actions
    required property MeetingsShellModel shell
    readonly property var store: shell.listStore

    spacing: 6

    AbstractButton {
        id: copyButton
        objectName: "copyTranscript"
        enabled: actions.shell.canCopyTranscript
        opacity: enabled ? 1 : 0.55
        implicitHeight: 34
        leftPadding: 10
        rightPadding: 10
        ToolTip.visible: hovered
        ToolTip.text: "Копировать транскрипт"
        ToolTip.delay: 600
        HoverHandler {}
        onClicked: actions.shell.copyDetailTranscript()
        background: Rectangle {
            radius: 8
            color: SorvelDesign.surface
            border.width: 1
            border.color: SorvelDesign.line
        }
        contentItem: Row {
            spacing: 6
            SorvelIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "copy"
                size: 13
                color: SorvelDesign.ink2
                strokeWidth: 1.5
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Копировать"
                font: SorvelDesign.body(13)
                color: SorvelDesign.ink
            }
        }
    }
    // Offered only where a record region is there to switch to.
    AbstractButton {
        objectName: "detailRecord"
        visible: actions.shell.canStartRecording
        ToolTip.visible: hovered
        ToolTip.text: "Новая запись"
        ToolTip.delay: 600
        onClicked: actions.shell.recordFromDetail()
        implicitHeight: 34
        leftPadding: 10
        rightPadding: 10
        background: Rectangle {
            radius: 8
            color: SorvelDesign.surface
            border.width: 1
            border.color: SorvelDesign.line
        }
        contentItem: Row {
            spacing: 6
            SorvelIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "mic"
                size: 13
                color: SorvelDesign.ink2
                strokeWidth: 1.5
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Запись"
                font: SorvelDesign.body(13)
                color: SorvelDesign.ink
            }
        }
    }
    MeetingActionsMenu {
        objectName: "detailMenu"
        faceColor: SorvelDesign.surface
        isTranscriptExportDisabled: !actions.shell.canCopyTranscript
        isSummaryExportDisabled: !actions.shell.canExportSummary
        isDeleteDisabled: actions.store ? actions.store.isDeletingMeeting : false
        onExportTranscript: actions.shell.exportDetailText("transcript")
        onExportSummary: actions.shell.exportDetailText("summary")
        onDeleteChosen: actions.store && actions.store.deleteMenuTapped()
    }
}
