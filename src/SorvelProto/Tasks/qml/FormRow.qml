import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A labelled row of the new-entry form: the label in capitals over its content, a faint rule
// along the bottom.
Item {
    id: row

    property string label
    default property alias content: holder.data

    width: parent ? parent.width : implicitWidth
    implicitWidth: column.implicitWidth + 36
    implicitHeight: column.implicitHeight + 24

    Column {
        id: column
        x: 18
        y: 12
        width: row.width - 36
        spacing: 7
        Text {
            text: row.label.toUpperCase()
            font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 1.6)
            color: Proto.ink3
        }
        Item {
            id: holder
            width: parent.width
            implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
            implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
            height: implicitHeight
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.alpha(Proto.hair, 0.5)
    }
}
