import QtQuick
import Sorvel.DesignSystem
import Sorvel.Meetings.Views

// The card of a transcript's turns, the playing one highlighted.
Rectangle {
    id: list
    property var turns: []
    property bool diarizing: false
    property string activeTurnID
    property bool tappable: false
    signal turnTapped(var turn)

    implicitHeight: column.implicitHeight
    radius: 12
    color: SorvelDesign.surface
    border.width: 1
    border.color: SorvelDesign.line
    Column {
        id: column
        width: list.width
        Item {
            visible: list.diarizing
            width: column.width
            height: visible ? refining.implicitHeight + 20 : 0
            Row {
                id: refining
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Rectangle {
                    width: 7
                    height: 7
                    radius: 3.5
                    color: SorvelDesign.accent
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "Уточняю спикеров…"
                    font: SorvelDesign.body(12)
                    color: SorvelDesign.ink3
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: SorvelDesign.line
            }
        }
        Column {
            x: 14
            topPadding: 12
            bottomPadding: 14
            width: column.width - 28
            spacing: 20
            Repeater {
                objectName: "turns"
                model: list.turns
                MeetingTranscriptTurnItem {
                    required property var modelData
                    objectName: "turn-" + modelData.id
                    turn: modelData
                    width: parent.width
                    isActive: list.activeTurnID !== "" && list.activeTurnID === modelData.id
                    tappable: list.tappable
                    onTapped: t => list.turnTapped(t)
                }
            }
        }
    }
}
