import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The header of a group of settings rows: the title in capitals, placed before the group's rows.
Item {
    id: group

    property string title

    width: parent ? parent.width : implicitWidth
    implicitWidth: caption.implicitWidth + 56
    implicitHeight: caption.implicitHeight + 28 + 10

    Text {
        id: caption
        x: 28
        y: 28
        width: Math.max(0, group.width - 56)
        text: group.title.toUpperCase()
        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.8)
        color: Proto.ink3
        elide: Text.ElideRight
    }
}
