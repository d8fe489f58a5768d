import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// One calendar event of the day: an outlined bar, the title, the facts line and the start time;
// while the pointer is over it the time gives way to "ЗАПИСАТЬ", which records at once.
Rectangle {
    id: row

    // {id, title, time, meta}
    property var event

    width: parent ? parent.width : 340
    implicitHeight: Math.max(body.implicitHeight, 30) + 22
    color: hover.hovered ? Proto.wash : "transparent"
    Behavior on color {
        ColorAnimation {
            duration: 120
        }
    }

    HoverHandler {
        id: hover
    }

    Rectangle {
        x: 16
        y: 11
        width: 3
        height: 30
        radius: 1
        color: "transparent"
        border.width: 1
        border.color: Proto.ink3
    }
    Column {
        id: body
        x: 16 + 3 + 11
        y: 11
        width: row.width - x - 16 - 8 - trailing.width
        spacing: 3
        Text {
            width: parent.width
            text: row.event.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font: Proto.sans(14, Font.Normal)
            color: Proto.ink
        }
        Text {
            objectName: "eventMeta"
            width: parent.width
            text: row.event.meta
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Proto.sans(11, Font.Normal)
            color: Proto.ink3
        }
    }
    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 11
        width: hover.hovered ? record.implicitWidth : time.implicitWidth
        height: 22
        Text {
            id: time
            visible: !hover.hovered
            anchors.right: parent.right
            text: row.event.time
            font: Proto.sans(13, Font.Medium)
            color: Proto.ink2
        }
        ProtoButton {
            id: record
            objectName: "eventRecord"
            visible: hover.hovered
            // One recording at a time: no second start while one runs.
            enabled: !RecordingState.isRecording
            opacity: enabled ? 1 : 0.45
            anchors.right: parent.right
            pressScale: 0.97
            leftPadding: 9
            rightPadding: 9
            implicitHeight: 22
            Accessible.name: "ЗАПИСАТЬ"
            onClicked: AppState.recordEverything()
            background: Rectangle {
                radius: 3
                color: Proto.ink
            }
            Text {
                anchors.centerIn: parent
                text: "ЗАПИСАТЬ"
                font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.2)
                color: Proto.onLight
            }
        }
    }
}
