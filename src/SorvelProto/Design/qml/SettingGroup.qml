import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The header of a group of settings rows.
Item {
    id: group

    property string title

    width: parent ? parent.width : implicitWidth
    implicitWidth: caption.implicitWidth
    implicitHeight: caption.implicitHeight + 22

    Text {
        id: caption
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        text: group.title.toUpperCase()
        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
        color: Proto.ink3
        elide: Text.ElideRight
        width: Math.min(implicitWidth, group.width)
    }
}
