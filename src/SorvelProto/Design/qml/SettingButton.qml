import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A settings button in three kinds: quiet, strong, danger. It highlights on hover; clicked() is
// its action.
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
            return Qt.alpha(Proto.ink, hovered ? 0.9 : 1);
        case "danger":
            return Qt.alpha(Proto.trim, hovered ? 0.2 : 0.12);
        default:
            return Qt.alpha(Proto.ink, hovered ? 0.12 : 0.06);
        }
    }

    leftPadding: 12
    rightPadding: 12
    implicitHeight: 28
    opacity: enabled ? 1 : 0.45
    Accessible.name: title

    background: Rectangle {
        radius: 5
        color: button.fillColor
        border.width: button.kind === "quiet" ? 1 : 0
        border.color: Proto.hair
    }

    Text {
        anchors.centerIn: parent
        text: button.title
        font: Proto.sans(12, Font.Medium)
        color: button.textColor
    }
}
