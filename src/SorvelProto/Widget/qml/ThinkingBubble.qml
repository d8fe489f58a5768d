import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// Three dots while the assistant works on a question, the lit one moving on every step; with
// reduce motion they stand still.
Item {
    id: bubble

    // The time one dot stays lit, in milliseconds.
    property int step: 320
    property int phase: 0

    objectName: "assistant.thinking"
    implicitWidth: dots.implicitWidth + 26
    implicitHeight: 32

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Qt.alpha(Proto.ink, 0.1)
    }
    Row {
        id: dots
        anchors.centerIn: parent
        spacing: 5

        Repeater {
            model: 3
            Rectangle {
                required property int index
                width: 6
                height: 6
                radius: 3
                color: Proto.ink
                opacity: SorvelDesign.reduceMotion ? 0.6 : (bubble.phase === index ? 1 : 0.3)
            }
        }
    }
    Timer {
        interval: bubble.step
        repeat: true
        running: bubble.visible && !SorvelDesign.reduceMotion
        onTriggered: bubble.phase = (bubble.phase + 1) % 3
    }
}
