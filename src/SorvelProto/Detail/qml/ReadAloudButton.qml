import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The small button that reads one text aloud on this computer; while the voice is not ready it
// prepares it instead, and shows how far the preparation has got. Its face follows Speech; it does
// not show whether a reading is under way (the reading bars do).
ProtoButton {
    id: button

    // "note", "summary", "answer", "transcript".
    property string source: "note"
    // The text to read ("text" is the button's own label).
    property string spokenText

    objectName: "readAloudButton"
    pressScale: 0.97
    leftPadding: 11
    rightPadding: 11
    implicitHeight: 28
    Accessible.name: Speech.buttonTitle

    background: Rectangle {
        radius: 4
        color: Qt.alpha(Proto.ink, button.hovered ? 0.14 : 0.06)
    }
    Row {
        anchors.centerIn: parent
        spacing: 6
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "speaker.wave.2"
            pointSize: 10
            weight: Font.Medium
            color: button.hovered ? Proto.ink : Proto.ink2
        }
        Text {
            objectName: "readAloudButton.title"
            anchors.verticalCenter: parent.verticalCenter
            text: Speech.buttonTitle
            font: Proto.sans(11, Font.Medium)
            color: button.hovered ? Proto.ink : Proto.ink2
        }
    }
    Tip {
        text: Speech.buttonTip
        edge: "bottom"
    }
    onClicked: Speech.press(button.source, button.spokenText)
}
