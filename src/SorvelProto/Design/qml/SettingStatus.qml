import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A short status text in one of three tones: neutral, good, warn.
Rectangle {
    id: status

    property string text
    property string tone: "neutral"

    readonly property color tint: tone === "good" ? SorvelDesign.success
                                                  : tone === "warn" ? SorvelDesign.warning : Proto.ink2

    implicitWidth: label.implicitWidth + 16
    implicitHeight: 22
    radius: 4
    color: Qt.alpha(tint, 0.12)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Text {
        id: label
        anchors.centerIn: parent
        text: status.text
        font: Proto.sans(11, Font.Medium)
        color: status.tint
    }
}
