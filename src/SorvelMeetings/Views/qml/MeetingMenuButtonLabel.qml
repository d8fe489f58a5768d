import QtQuick
import Sorvel.DesignSystem

// The face of an actions-menu button: three dots standing upright.
Rectangle {
    property real cornerRadius: 8
    property color background: SorvelDesign.bg2

    implicitWidth: 34
    implicitHeight: 34
    radius: cornerRadius
    color: background
    border.width: 1
    border.color: Qt.alpha(SorvelDesign.ink3, 0.35)

    Text {
        anchors.centerIn: parent
        width: 18
        height: 18
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: "•••"
        font: SorvelDesign.system(16, Font.DemiBold)
        color: SorvelDesign.ink
        rotation: 90
    }
}
