import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// One settings row: a title with a detail under it, and a control at the trailing side. With a
// disabled reason the control is off and the reason shows under the detail.
Item {
    id: row

    property string title
    property string detail
    property string disabledReason
    // The trailing control; none leaves the text the whole width.
    default property alias control: trailing.data

    width: parent ? parent.width : implicitWidth
    implicitWidth: 560
    implicitHeight: Math.max(texts.implicitHeight, trailing.childrenRect.height) + 24

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: trailing.left
        anchors.rightMargin: trailing.children.length > 0 ? 16 : 0
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Text {
            width: parent.width
            text: row.title
            font: Proto.sans(13, Font.Medium)
            color: Proto.ink
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            visible: row.detail !== ""
            text: row.detail
            // Details may carry outside text (a phone's name, a server's message).
            textFormat: Text.PlainText
            font: Proto.sans(11.5)
            color: Proto.ink2
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: detailMetrics.height + 2

            FontMetrics {
                id: detailMetrics
                font: Proto.sans(11.5)
            }
        }
        Text {
            width: parent.width
            visible: row.disabledReason !== ""
            text: row.disabledReason
            font: Proto.sans(11.5)
            color: Proto.trim
            wrapMode: Text.Wrap
        }
    }
    Item {
        id: trailing
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
        enabled: row.disabledReason === ""
        opacity: enabled ? 1 : 0.45
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Proto.hair
    }
}
