import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// What the library lane shows when it has nothing to list: an invitation to record a call.
Item {
    id: lane

    objectName: "emptyLibraryLane"

    // The one label of the record button, named alike in the hint and on the button.
    readonly property string recordLabel: "Записать созвон"

    signal record

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 10

        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "waveform"
            pointSize: 24
            weight: Font.Thin
            color: Proto.onLane3
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Здесь появятся твои записи"
            font: Proto.sans(14, Font.Medium)
            color: Proto.laneText
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "emptyLibraryLane.hint"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Нажми «" + lane.recordLabel + "» или брось файл в окно"
            font: Proto.sans(12)
            color: Proto.onLane3
            wrapMode: Text.Wrap
        }
        // 4 points above the button, not the column's 10.
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: recordButton.implicitWidth
            height: recordButton.implicitHeight - 6

            CapsButton {
                id: recordButton
                y: -6
                objectName: "emptyLibraryLane.record"
                kind: "primary"
                title: lane.recordLabel.toUpperCase()
                onClicked: lane.record()
            }
        }
    }
}
