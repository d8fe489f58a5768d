import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem

// A meeting's actions: the two text exports and deletion, behind a three-dot button.
AbstractButton {
    id: menuButton
    property color faceColor: SorvelDesign.bg2
    property bool isTranscriptExportDisabled: false
    property bool isSummaryExportDisabled: false
    property bool isDeleteDisabled: false
    readonly property alias isOpen: popup.opened
    signal exportTranscript
    signal exportSummary
    signal deleteChosen

    implicitWidth: 34
    implicitHeight: 34
    contentItem: MeetingMenuButtonLabel {
        cornerRadius: 8
        background: menuButton.faceColor
    }
    background: null
    ToolTip.visible: hovered && !popup.opened
    ToolTip.text: "Действия встречи"
    ToolTip.delay: 600
    HoverHandler {}
    onClicked: popup.open()

    Popup {
        id: popup
        objectName: "meetingActionsPopup"
        y: menuButton.height + 4
        x: menuButton.width - width
        padding: 6
        background: Rectangle {
            color: SorvelDesign.surface
            radius: 10
            border.width: 1
            border.color: SorvelDesign.line
        }
        contentItem: ColumnLayout {
            spacing: 2
            MeetingMenuEntry {
                objectName: "exportTranscriptEntry"
                label: "Экспорт transcript.txt"
                symbol: "doc.text"
                enabled: !menuButton.isTranscriptExportDisabled
                onClicked: {
                    popup.close();
                    menuButton.exportTranscript();
                }
            }
            MeetingMenuEntry {
                objectName: "exportSummaryEntry"
                label: "Экспорт summary.txt"
                symbol: "sparkles"
                enabled: !menuButton.isSummaryExportDisabled
                onClicked: {
                    popup.close();
                    menuButton.exportSummary();
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 3
                Layout.bottomMargin: 3
                implicitHeight: 1
                color: SorvelDesign.line
            }
            MeetingMenuEntry {
                objectName: "deleteEntry"
                label: "Удалить"
                symbol: "trash"
                isDestructive: true
                enabled: !menuButton.isDeleteDisabled
                onClicked: {
                    popup.close();
                    menuButton.deleteChosen();
                }
            }
        }
    }
}
