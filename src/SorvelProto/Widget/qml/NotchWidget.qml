import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design

// The strip hanging from the top centre of the screen: the compact row (or the offer to record a
// call) and, while the widget is open, the assistant's panel below it.
Item {
    id: notch

    readonly property bool open: WidgetLayout.mode !== "collapsed"

    width: 404
    height: column.height

    // Only the bottom corners are rounded: the top edge is the screen's.
    Rectangle {
        id: shape
        anchors.fill: parent
        anchors.topMargin: -16
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.78)
        border.color: Qt.rgba(1, 1, 1, 0.1)
        border.width: 1
    }

    Column {
        id: column
        width: parent.width
        clip: true

        Item {
            width: parent.width
            height: 46

            WidgetCompact {
                objectName: "widget.notch.compact"
                anchors.fill: parent
                visible: !WidgetController.callOffering
                wide: true
                togglesPanel: true
            }
            CallOffer {
                anchors.fill: parent
                visible: WidgetController.callOffering
            }
        }
        Hair {
            visible: notch.open
            color: Qt.rgba(1, 1, 1, 0.08)
        }
        WidgetExtra {
            visible: notch.open
            above: false
        }
    }
}
