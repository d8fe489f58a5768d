import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The sidebar's square icon button: one glyph (a text mark, a system symbol or a design icon) on
// a 38-point tile, inverted while active and tinted while hovered, a count badge or the recording
// dot in its corner, and its text in the tooltip and the accessible name.
ProtoButton {
    id: icon

    property string name
    property string designIcon
    property string textMark
    property string hint
    property string shortcut
    property string tipEdge: "trailing"
    property bool active: false
    // The clock of a running recording; only its presence matters here.
    property string recording
    property bool recordingPaused: false
    property int badge: 0

    readonly property string glyph: NavIconRules.glyph(textMark, designIcon)
    readonly property string corner: NavIconRules.corner(recording !== "", badge)
    readonly property color foreground: active ? Proto.onLight : hovered ? Proto.ink : Proto.ink2

    pressScale: 0.97
    implicitWidth: 38
    implicitHeight: 38
    Accessible.name: hint
    Accessible.description: NavIconRules.accessibleValue(badge)
    Accessible.selected: active

    background: Rectangle {
        radius: 5
        color: icon.active ? Proto.ink : icon.hovered ? Qt.alpha(Proto.ink, 0.1) : "transparent"
    }

    Item {
        width: 38
        height: 38

        Text {
            anchors.centerIn: parent
            visible: icon.glyph === "textMark"
            text: icon.textMark
            color: icon.foreground
            font: SorvelDesign.tracked(Proto.sans(14, Font.DemiBold), 0.4)
        }
        SymbolImage {
            anchors.centerIn: parent
            visible: icon.glyph === "symbol"
            name: icon.glyph === "symbol" ? icon.name : ""
            pointSize: 16
            weight: Font.Light
            color: icon.foreground
        }
        SorvelIcon {
            anchors.centerIn: parent
            visible: icon.glyph === "designIcon"
            width: 18
            height: 18
            name: icon.glyph === "designIcon" ? icon.designIcon : ""
            size: 18
            color: icon.foreground
            strokeWidth: 1.5
        }
    }

    // The corner, 3 points in from the trailing edge and 4 down.
    NavRecordingDot {
        objectName: "navIcon.recordingDot"
        visible: icon.corner === "recordingDot"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: 3
        anchors.topMargin: 4
        active: !icon.recordingPaused
        pausedColor: Qt.alpha(icon.active ? Proto.onLight : Proto.ink2, 0.55)
    }
    Rectangle {
        objectName: "navIcon.badge"
        visible: icon.corner === "badge"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: 3
        anchors.topMargin: 4
        width: Math.max(15, count.implicitWidth + 8)
        height: 15
        radius: height / 2
        color: Proto.trim

        Text {
            id: count
            anchors.centerIn: parent
            text: icon.badge
            color: "white"
            font: Proto.sans(9, Font.DemiBold)
        }
    }
    Tip {
        objectName: icon.objectName !== "" ? icon.objectName + ".tip" : ""
        text: icon.hint
        shortcut: icon.shortcut
        edge: icon.tipEdge
    }
}
