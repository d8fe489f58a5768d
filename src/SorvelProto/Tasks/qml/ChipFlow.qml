import QtQuick
import Sorvel.Proto

// A wrapping group of text chips; the one equal to `active` (exactly) is marked. It reports a pick
// and leaves `active` to its owner.
FlowLayout {
    id: flow

    property var items: []
    property string active
    signal pick(string text)

    width: parent ? parent.width : implicitWidth
    spacing: 6

    Repeater {
        model: flow.items
        TimeChip {
            required property string modelData
            objectName: flow.objectName + ":" + modelData
            title: modelData
            active: modelData === flow.active
            onClicked: flow.pick(modelData)
        }
    }
}
