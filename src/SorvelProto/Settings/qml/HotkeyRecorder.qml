import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The dictation combination as a button: a click starts a recording of a new combination in its
// owner, a second click abandons it. The owner captures the keys.
ProtoButton {
    id: recorder

    readonly property bool recording: DictationHotkey.recording

    pressScale: 0.97
    leftPadding: 14
    rightPadding: 14
    implicitHeight: 30
    Accessible.name: recording ? "Зажми клавиши" : DictationHotkey.label
    onClicked: DictationHotkey.recording = !DictationHotkey.recording

    background: Rectangle {
        radius: 4
        color: recorder.recording ? Proto.trim : Qt.alpha(Proto.ink, recorder.hovered ? 0.14 : 0.07)
    }

    Text {
        anchors.centerIn: parent
        text: recorder.recording ? "Зажми клавиши" : DictationHotkey.label
        font: recorder.recording ? Proto.sans(12, Font.Medium) : SorvelDesign.tracked(Proto.sans(15, Font.Medium), 2)
        color: recorder.recording ? Proto.onLight : recorder.hovered ? Proto.ink : Proto.ink2
    }
}
