import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// One setting: its title, a second line (the disabled reason when there is one, else the detail)
// and a control on the right, beside the texts when there is room, else under them. The row
// never disables its control: the caller passes enabled to the control itself.
Item {
    id: row

    property string title
    property string detail
    property string disabledReason
    // The trailing control; none leaves the texts the whole width.
    default property alias control: trailing.data
    readonly property string secondLine: disabledReason !== "" ? disabledReason : detail

    width: parent ? parent.width : implicitWidth
    implicitWidth: 820
    implicitHeight: layout.implicitHeight + 30
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    SettingsRowLayout {
        id: layout
        objectName: row.objectName !== "" ? row.objectName + ".layout" : ""
        x: 28
        y: 15
        width: Math.max(0, row.width - 56)

        Column {
            spacing: 3

            Text {
                width: parent.width
                text: row.title
                font: Proto.sans(14, Font.Medium)
                color: row.disabledReason !== "" ? Proto.ink2 : Proto.ink
                wrapMode: Text.Wrap
            }
            Text {
                objectName: row.objectName !== "" ? row.objectName + ".second" : ""
                width: parent.width
                visible: row.secondLine !== ""
                text: row.secondLine
                font: Proto.sans(12)
                color: Proto.ink3
                wrapMode: Text.Wrap
            }
        }
        Item {
            id: trailing
            visible: children.length > 0
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height

            // The control column is right-aligned: its child hugs the right edge.
            onWidthChanged: if (children.length > 0) children[0].x = Math.max(0, width - children[0].width)
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.alpha(Proto.hair, 0.5 * Proto.hair.a)
    }
}
