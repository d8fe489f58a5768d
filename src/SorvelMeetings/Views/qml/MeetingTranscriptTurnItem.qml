import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Meetings.Views

// One speaker turn; a click plays the recording from its start when playing is offered.
Rectangle {
    id: item
    required property var turn
    property bool isActive: false
    property bool tappable: false
    signal tapped(var turn)

    readonly property int pad: isActive ? 10 : 0
    readonly property int vpad: isActive ? 8 : 0
    implicitHeight: column.implicitHeight + 2 * vpad
    radius: 8
    color: isActive ? SorvelDesign.accentSoft : "transparent"

    MeetingSpeakerTone {
        id: tone
        index: item.turn.tone
    }
    MouseArea {
        anchors.fill: parent
        enabled: item.tappable
        hoverEnabled: true
        cursorShape: item.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: item.tapped(item.turn)
        ToolTip.visible: item.tappable && containsMouse
        ToolTip.delay: 600
        ToolTip.text: "Послушать эту реплику"
    }
    Column {
        id: column
        x: item.pad
        y: item.vpad
        width: item.width - 2 * item.pad
        spacing: 7
        Row {
            spacing: 8
            Text {
                objectName: "turnSpeaker"
                text: item.turn.speaker
                textFormat: Text.PlainText
                font: SorvelDesign.body(13, Font.DemiBold)
                color: tone.text
            }
            Text {
                text: "·"
                font: SorvelDesign.body(12)
                color: SorvelDesign.ink3
            }
            Text {
                text: item.turn.startText
                font: SorvelDesign.system(12, Font.Normal, true)
                color: SorvelDesign.ink3
            }
        }
        TextEdit {
            width: column.width
            text: item.turn.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font: SorvelDesign.body(14)
            color: SorvelDesign.ink
        }
    }
}
