import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// One model's row of the preparation card: a status line once ready, else its mark, title,
// detail and details button, its progress and, after a failure, the retry.
Column {
    id: rowView

    property var row: ({})
    property bool detailsOpen: false

    spacing: 8

    SettingStatus {
        objectName: rowView.objectName + ".ready"
        visible: rowView.row.ready === true
        text: rowView.row.title || ""
        tone: "good"
    }
    Row {
        visible: rowView.row.ready !== true
        width: rowView.width
        spacing: 8

        Item {
            width: 12
            height: 12 + 9
            BusyIndicator {
                objectName: rowView.objectName + ".busy"
                y: 9
                width: 12
                height: 12
                visible: rowView.row.busy === true
                running: visible
            }
            SymbolImage {
                y: 9
                visible: rowView.row.busy !== true
                name: rowView.row.canRetry === true ? "exclamationmark.circle" : "clock"
                pointSize: 12
                weight: Font.Light
                color: rowView.row.canRetry === true ? Proto.trim : Proto.ink3
            }
        }
        Column {
            topPadding: 7
            width: rowView.width - 12 - 8 - 8 - info.width
            spacing: 4

            Text {
                objectName: rowView.objectName + ".title"
                width: parent.width
                text: rowView.row.title || ""
                textFormat: Text.PlainText
                font: Proto.sans(12, Font.Medium)
                color: Proto.ink2
            }
            Text {
                objectName: rowView.objectName + ".detail"
                width: parent.width
                visible: text.length > 0
                text: rowView.row.detail || ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: Proto.sans(11)
                color: Proto.ink3
            }
        }
        IconButton {
            id: info
            objectName: rowView.objectName + ".info"
            name: "info.circle"
            hint: "Подробнее о подготовке"
            onClicked: rowView.detailsOpen = true

            Popup {
                objectName: rowView.objectName + ".details"
                visible: rowView.detailsOpen
                y: info.height + 4
                x: info.width - width
                width: 300
                padding: 18
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                onClosed: rowView.detailsOpen = false
                background: Rectangle {
                    color: Proto.nav
                    radius: 8
                }
                Column {
                    width: 300 - 36
                    spacing: 10
                    Text {
                        width: parent.width
                        text: rowView.row.title || ""
                        textFormat: Text.PlainText
                        font: Proto.sans(13, Font.Medium)
                        color: Proto.ink
                    }
                    Text {
                        objectName: rowView.objectName + ".explanation"
                        width: parent.width
                        text: rowView.row.explanation || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font: Proto.sans(12)
                        color: Proto.ink2
                    }
                    Text {
                        width: parent.width
                        visible: rowView.row.ready !== true
                        text: "Запись и заметки доступны без готовой модели."
                        wrapMode: Text.WordWrap
                        font: Proto.sans(11)
                        color: Proto.ink3
                    }
                }
            }
        }
    }
    Row {
        visible: rowView.row.progress !== undefined && rowView.row.progress !== null
        spacing: 10
        Accessible.role: Accessible.ProgressBar
        Accessible.name: rowView.row.percent || ""

        ProgressBar {
            objectName: rowView.objectName + ".progress"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(40, rowView.width - 60)
            from: 0
            to: 1
            value: rowView.row.progress || 0
        }
        Text {
            objectName: rowView.objectName + ".percent"
            anchors.verticalCenter: parent.verticalCenter
            text: rowView.row.percent || ""
            font: Proto.sans(11, Font.Medium)
            color: Proto.ink2
        }
    }
    SettingButton {
        objectName: rowView.objectName + ".retry"
        visible: rowView.row.canRetry === true
        title: "Повторить"
        kind: "quiet"
        onClicked: ModelWarmup.retry()
    }
}
