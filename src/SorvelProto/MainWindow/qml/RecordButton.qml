import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The bar at the foot of the lane: it starts a recording of the call, shows that a start is under
// way, and stops the running recording. The lane's rules give the face; the lane's actions run.
Item {
    id: bar

    // "idle", "starting" or "recording", with its title and dot.
    property string face: "idle"
    property string title
    property bool accentDot: false
    signal start
    signal stop

    objectName: "recordButton"
    implicitHeight: 53

    Rectangle {
        width: parent.width
        height: 1
        color: Proto.laneRule
    }
    ProtoButton {
        id: button
        objectName: "recordButton.button"
        y: 1
        width: bar.width
        height: 52
        pressScale: 1
        Accessible.name: bar.title
        onClicked: bar.face === "recording" ? bar.stop() : bar.start()

        background: Rectangle {
            color: Qt.alpha(Proto.laneText, button.hovered ? 0.86 : 1)
        }
        Item {
            width: bar.width
            height: 52
            Row {
                anchors.centerIn: parent
                spacing: 10
                Rectangle {
                    objectName: "recordButton.dot"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 9
                    height: 9
                    radius: 4.5
                    color: bar.accentDot ? Proto.trim : Proto.laneBackground
                }
                Text {
                    objectName: "recordButton.title"
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.title
                    color: Proto.laneIsLight ? "white" : Proto.darkInk
                    font: SorvelDesign.tracked(Proto.sans(13, Font.DemiBold), 2)
                }
            }
        }
    }
}
