import QtQuick
import Sorvel.DesignSystem
import QtQuick.Layouts
import Sorvel.Proto.Design

// The capitals caption above a block; it takes the whole width it is given.
Item {
    id: label

    property string text

    width: parent ? parent.width : implicitWidth
    implicitWidth: caption.implicitWidth
    implicitHeight: caption.implicitHeight
    Layout.fillWidth: true

    Text {
        id: caption
        text: label.text.toUpperCase()
        font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.8)
        color: Proto.ink2
        elide: Text.ElideRight
        width: Math.min(implicitWidth, label.width)
    }
}
