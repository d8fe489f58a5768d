import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The library lane's strip under its search field while the server cannot be reached.
Rectangle {
    objectName: "offlineLaneNotice"
    implicitWidth: 320
    implicitHeight: 30
    color: Proto.laneCard

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "internaldrive"
            pointSize: 10
            weight: Font.Medium
            color: Proto.onLane2
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Показываю с этого компьютера"
            font: Proto.sans(11, Font.Medium)
            color: Proto.onLane2
        }
    }
}
