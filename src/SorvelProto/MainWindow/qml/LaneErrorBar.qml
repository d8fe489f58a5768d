import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// Says why the lane could not load, with a retry.
Rectangle {
    id: bar

    property string reason
    signal retry

    objectName: "laneErrorBar"
    implicitHeight: 32
    color: Proto.laneCard

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 9

        SymbolImage {
            name: "exclamationmark.triangle"
            pointSize: 10
            weight: Font.Medium
            color: Proto.onLane2
        }
        Text {
            objectName: "laneErrorBar.reason"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            elide: Text.ElideRight
            text: bar.reason
            color: Proto.onLane2
            font: Proto.sans(11, Font.Medium)
        }
        ProtoButton {
            objectName: "laneErrorBar.retry"
            Layout.leftMargin: 8
            pressScale: 0.97
            onClicked: bar.retry()
            Text {
                text: "ПОВТОРИТЬ"
                color: Proto.laneText
                font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.2)
            }
        }
    }
}
