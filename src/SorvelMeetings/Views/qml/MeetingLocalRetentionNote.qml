import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem

// Where the recording lives until it is processed.
Rectangle {
    implicitHeight: row.implicitHeight + 20
    radius: 12
    color: SorvelDesign.surface
    border.width: 1
    border.color: SorvelDesign.line

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 8
        SorvelIcon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            name: "cloud"
            size: 14
            color: SorvelDesign.ink3
            strokeWidth: 1.5
        }
        Text {
            Layout.fillWidth: true
            text: "Расшифровка идёт на твоём устройстве. До завершения обработки запись хранится локально."
            font: SorvelDesign.body(12)
            color: SorvelDesign.ink3
            lineHeightMode: Text.FixedHeight
            lineHeight: font.pixelSize + 4
            wrapMode: Text.Wrap
        }
    }
}
