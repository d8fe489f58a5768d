import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The confirmation that a screenshot went into the running recording's transcript, with its undo.
Rectangle {
    id: receipt

    implicitHeight: row.implicitHeight + 16
    radius: 14
    color: Proto.wash

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 9

        SymbolImage {
            name: "camera.viewfinder"
            pointSize: 18
            color: Proto.ink
        }
        Column {
            spacing: 1
            Text {
                text: "Снимок в транскрипте"
                font: Proto.sans(12)
                color: Proto.ink
            }
            Text {
                objectName: "widget.receipt.time"
                text: RecordingState.shotTimeText
                font: Proto.sans(11)
                color: Proto.ink2
            }
        }
        Item {
            Layout.fillWidth: true
        }
        WidgetTextButton {
            objectName: "widget.receipt.undo"
            title: "Отменить"
            enabled: RecordingState.isRecording
            onClicked: RecordingState.undoLastShot()
        }
    }
}
