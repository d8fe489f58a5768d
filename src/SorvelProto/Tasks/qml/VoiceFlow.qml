import QtQuick
import Sorvel.Proto

// A wrapping group of the form's person chips; those whose ids are in `active` are marked. It
// reports the picked voice and leaves the set to its owner.
FlowLayout {
    id: flow

    property var active: []
    signal pick(var voice)

    width: parent ? parent.width : implicitWidth
    spacing: 6

    Repeater {
        model: CalendarData.people
        OwnerChip {
            required property var modelData
            objectName: flow.objectName + ":" + modelData.id
            voice: modelData
            active: flow.active.indexOf(modelData.id) >= 0
            onClicked: flow.pick(modelData)
        }
    }
}
