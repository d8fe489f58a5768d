import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A settings button in three kinds: quiet, strong, danger. It highlights on hover, is dimmed and
// takes no click while disabled; clicked() is its action.
ProtoButton {
    id: button

    property string title
    property string kind: "quiet"

    readonly property color textColor: kind === "strong" ? Proto.onLight
                                                         : kind === "danger" ? Proto.trim
                                                                             : hovered ? Proto.ink : Proto.ink2
    readonly property color fillColor: {
        switch (kind) {
        case "strong":
            return Proto.ink;
        case "danger":
            return Qt.alpha(Proto.trim, hovered ? 0.26 : 0.16);
        default:
            return Qt.alpha(Proto.ink, hovered ? 0.14 : 0.07);
        }
    }

    pressScale: 0.97
    leftPadding: 14
    rightPadding: 14
    implicitHeight: 30
    opacity: enabled ? 1 : 0.45
    Accessible.name: title

    background: Rectangle {
        radius: 4
        color: button.fillColor
    }

    Text {
        anchors.centerIn: parent
        text: button.title
        font: Proto.sans(12, Font.Medium)
        color: button.textColor
    }
}
