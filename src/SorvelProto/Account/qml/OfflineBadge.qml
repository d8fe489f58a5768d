import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The no-connection badge; replaced by the account screens, which add its hint.
Rectangle {
    objectName: "offlineBadge"
    implicitWidth: label.implicitWidth + 20
    implicitHeight: 24
    radius: height / 2
    color: Qt.alpha(Proto.nav, 0.96)
    border.width: 1
    border.color: Qt.alpha(Proto.ink, 0.16)

    Text {
        id: label
        anchors.centerIn: parent
        text: "НЕТ СВЯЗИ"
        color: Proto.trim
        font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 1.4)
    }
}
