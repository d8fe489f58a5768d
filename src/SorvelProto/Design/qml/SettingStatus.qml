import QtQuick
import Sorvel.Proto.Design

// A short state text after a coloured dot, in one of three tones: neutral, good, warn.
Row {
    id: status

    property string text
    property string tone: "neutral"

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 6
        height: 6
        radius: 3
        color: status.tone === "good" ? "#5BA88C" : status.tone === "warn" ? Proto.trim : Proto.ink3
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: status.text
        font: Proto.sans(12, Font.Medium)
        color: Proto.ink2
    }
}
