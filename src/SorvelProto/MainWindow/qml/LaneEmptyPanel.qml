import QtQuick
import Sorvel.DesignSystem
import QtQuick.Layouts
import Sorvel.Proto.Design

// The layout the lane's two empty-result panels share: an optional icon, a title, a subtitle
// and one button, centred.
Item {
    id: panel

    property string symbol
    property string title
    property string subtitle
    property string buttonTitle
    signal activated

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        spacing: 10

        Item {
            Layout.fillHeight: true
        }
        SymbolImage {
            visible: panel.symbol !== ""
            Layout.alignment: Qt.AlignHCenter
            name: panel.symbol
            pointSize: 22
            weight: Font.ExtraLight
            color: Proto.onLane3
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: panel.title
            color: Proto.laneText
            font: Proto.sans(14, Font.Medium)
        }
        Text {
            objectName: panel.objectName + ".subtitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: panel.subtitle
            color: Proto.onLane3
            font: Proto.sans(12)
        }
        CapsButton {
            objectName: panel.objectName + ".button"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            kind: "primary"
            title: panel.buttonTitle
            onClicked: panel.activated()
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
