import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A person chip: the voice's colour mark and name; hovering only changes the fill.
ProtoButton {
    id: chip

    // {id, name, color}
    property var voice
    property bool active: false

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 30
    Accessible.name: voice ? voice.name : ""
    background: Rectangle {
        radius: 4
        color: chip.active ? Proto.ink : Qt.alpha(Proto.ink, chip.hovered ? 0.14 : 0.06)
    }
    Item {
        implicitWidth: row.implicitWidth + 20
        implicitHeight: 30
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 5
                height: 10
                radius: 2.5
                color: chip.voice ? chip.voice.color : "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.voice ? chip.voice.name : ""
                font: Proto.sans(12, Font.Medium)
                color: chip.active ? Proto.onLight : Proto.ink2
            }
        }
    }
}
