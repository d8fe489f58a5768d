import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem

// The list's first load.
Rectangle {
    implicitHeight: Math.max(220, column.implicitHeight + 64)
    radius: 16
    color: SorvelDesign.surface
    border.width: 1
    border.color: SorvelDesign.line

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        spacing: 14
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: true
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Загружаю встречи"
            font: SorvelDesign.body(13, Font.Medium)
            color: SorvelDesign.ink2
        }
    }
}
