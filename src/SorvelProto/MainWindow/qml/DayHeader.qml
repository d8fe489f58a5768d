import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The heading of one day of the lane, opaque so rows scroll under it while it is pinned.
Rectangle {
    property string title

    objectName: "lane.day." + title
    implicitHeight: 30
    color: Proto.laneCard

    Text {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: parent.title.toUpperCase()
        color: Proto.laneText
        font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.8)
    }
}
