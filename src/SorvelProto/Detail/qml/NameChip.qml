import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.People

// One offered name of the naming panel: a capsule, light while it is the voice's shown name.
ProtoButton {
    id: chip

    property string title
    property bool active: false
    property bool face: false
    // The offered person's id, "" for a name alone.
    property string person

    pressScale: 0.94
    implicitHeight: 28
    implicitWidth: row.implicitWidth + 22
    background: Rectangle {
        radius: height / 2
        color: chip.active ? Proto.ink : Qt.alpha(Proto.ink, chip.hovered ? 0.16 : 0.07)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7
        SpeakerAvatar {
            objectName: chip.objectName !== "" ? chip.objectName + ".avatar" : ""
            visible: chip.face
            anchors.verticalCenter: parent.verticalCenter
            name: chip.title
            person: chip.person
            size: 20
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.title
            textFormat: Text.PlainText
            font: Proto.sans(12, Font.Medium)
            color: chip.active ? Proto.onLight : chip.hovered ? Proto.ink : Proto.ink2
        }
    }
}
