import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Meetings.Views

// The open meeting: back link, header with its actions, the review card, the delete error, the
// tab row with the graph picker, and the lower area by the detail's state.
ColumnLayout {
    id: detail
    required property MeetingsShellModel shell
    readonly property var store: shell.listStore
    readonly property var graph: shell.selectedGraph

    spacing: 0

    AbstractButton {
        objectName: "backToList"
        contentItem: Text {
            text: "← Ко всем встречам"
            font: SorvelDesign.body(12)
            color: SorvelDesign.ink3
        }
        background: null
        onClicked: detail.shell.backToList()
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 14
        spacing: 18
        Rectangle {
            implicitWidth: 56
            implicitHeight: 56
            radius: 28
            color: SorvelDesign.surface
            border.width: 1
            border.color: SorvelDesign.line
            MeetingGraphChip {
                objectName: "headerGraphChip"
                anchors.centerIn: parent
                visible: detail.graph.id !== undefined
                initials: detail.graph.initials ?? "G"
                colorRole: detail.graph.colorRole ?? "accent"
                size: 34
                isActive: true
            }
            SorvelIcon {
                anchors.centerIn: parent
                visible: detail.graph.id === undefined
                name: "mic"
                size: 24
                color: SorvelDesign.accent
                strokeWidth: 1.5
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Text {
                objectName: "detailTitle"
                Layout.fillWidth: true
                text: detail.shell.detailTitle
                textFormat: Text.PlainText
                font: SorvelDesign.display(30)
                color: SorvelDesign.ink
                elide: Text.ElideRight
            }
            Text {
                objectName: "detailMeta"
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: detail.shell.detailMetaText
                textFormat: Text.PlainText
                font: SorvelDesign.body(13)
                color: SorvelDesign.ink3
                elide: Text.ElideRight
            }
            Rectangle {
                readonly property color tone: detail.shell.isMemorySaved ? SorvelDesign.accent2 : SorvelDesign.accent
                Layout.topMargin: 8
                implicitWidth: chipText.implicitWidth + 18
                implicitHeight: chipText.implicitHeight + 10
                radius: height / 2
                color: Qt.alpha(tone, detail.shell.isMemorySaved ? 0.1 : 0.09)
                border.width: 1
                border.color: Qt.alpha(tone, 0.34)
                Text {
                    id: chipText
                    objectName: "memoryChip"
                    anchors.centerIn: parent
                    text: detail.shell.memoryChipText
                    textFormat: Text.PlainText
                    font: SorvelDesign.body(12)
                    color: parent.tone
                }
            }
        }
        MeetingDetailActions {
            shell: detail.shell
        }
    }

    MeetingReviewCard {
        objectName: "reviewCard"
        visible: detail.shell.showReviewCard
        Layout.fillWidth: true
        Layout.topMargin: visible ? 14 : 0
        shell: detail.shell
    }

    MeetingLoadErrorBanner {
        objectName: "detailDeleteErrorBanner"
        visible: detail.shell.deleteErrorText !== ""
        Layout.fillWidth: true
        Layout.topMargin: visible ? 14 : 0
        message: detail.shell.deleteErrorText
        isLoading: detail.store ? detail.store.isDeletingMeeting : false
        onRetry: detail.store && detail.store.deleteMenuTapped()
    }

    // The tab row: the tabs come with the detail's second part; the graph picker stands at its end.
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 18
        Layout.bottomMargin: 14
        Item {
            objectName: "detailTabsPlaceholder"
            visible: false
        }
        Item {
            Layout.fillWidth: true
        }
        MeetingGraphPicker {
            objectName: "graphPicker"
            shell: detail.shell
        }
    }

    Rectangle {
        objectName: "detailLoading"
        visible: detail.shell.detailLowerArea === "loading"
        Layout.fillWidth: true
        implicitHeight: loadingRow.implicitHeight + 32
        radius: 12
        color: SorvelDesign.surface
        border.width: 1
        border.color: SorvelDesign.line
        Row {
            id: loadingRow
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            BusyIndicator {
                width: 18
                height: 18
                running: parent.parent.visible
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Загружаю встречу…"
                font: SorvelDesign.body(13)
                color: SorvelDesign.ink3
            }
        }
    }
    MeetingLoadErrorState {
        objectName: "detailLoadError"
        visible: detail.shell.detailLowerArea === "error"
        Layout.fillWidth: true
        message: detail.shell.detailErrorText
        onRetry: detail.store && detail.store.detailRetryTapped()
    }
    // The transcript, summary and task tabs come with the detail's second part.
    Item {
        objectName: "detailTabContentPlaceholder"
        visible: false
    }
}
