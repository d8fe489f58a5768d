import QtQuick
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// A choice among a few texts as chips; choosing any chip, the active one too, stores it again.
Row {
    id: segments

    property var options: []
    property string selection
    signal chosen(string option)

    spacing: 3

    Repeater {
        model: segments.options

        ProtoButton {
            id: chip

            readonly property bool active: modelData === segments.selection

            objectName: segments.objectName !== "" ? segments.objectName + "." + index : ""
            pressScale: 0.97
            leftPadding: 12
            rightPadding: 12
            implicitHeight: 28
            anchors.verticalCenter: parent.verticalCenter
            opacity: segments.enabled ? 1 : 0.45
            Accessible.name: modelData
            Accessible.selected: active
            onClicked: {
                segments.chosen(modelData);
                Sounds.tap("swipe_left");
            }

            background: Rectangle {
                radius: 4
                color: chip.active ? Proto.ink : Qt.alpha(Proto.ink, chip.hovered ? 0.14 : 0.06)
            }

            Text {
                anchors.centerIn: parent
                text: modelData
                font: Proto.sans(12, Font.Medium)
                color: chip.active ? Proto.onLight : chip.hovered ? Proto.ink : Proto.ink2
            }
        }
    }
}
