import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem

// A failed load with nothing to show: the error and a retry.
Rectangle {
    id: state
    property string message
    signal retry

    implicitHeight: Math.max(240, column.implicitHeight + 64)
    radius: 16
    color: SorvelDesign.surface
    border.width: 1
    border.color: SorvelDesign.line

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(460, parent.width - 64)
        spacing: 14
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 52
            implicitHeight: 52
            radius: 26
            color: Qt.alpha(SorvelDesign.accent, 0.1)
            SorvelIcon {
                anchors.centerIn: parent
                name: "info"
                size: 24
                color: SorvelDesign.accent
                strokeWidth: 1.5
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Не удалось загрузить встречи"
                font: SorvelDesign.display(22)
                color: SorvelDesign.ink
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "loadErrorMessage"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: state.message
                textFormat: Text.PlainText
                font: SorvelDesign.body(13)
                color: SorvelDesign.ink3
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize + 4
                wrapMode: Text.Wrap
            }
        }
        SorvelButton {
            id: retryButton
            objectName: "loadErrorRetry"
            Layout.alignment: Qt.AlignHCenter
            variant: "ghost"
            text: "Повторить"
            contentItem: Row {
                spacing: 7
                SorvelIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "undo"
                    size: 14
                    color: SorvelDesign.ink2
                    strokeWidth: 1.5
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: retryButton.text
                    font: retryButton.font
                    color: retryButton.foreground
                }
            }
            onClicked: state.retry()
        }
    }
}
