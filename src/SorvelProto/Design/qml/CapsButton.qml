import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// An upper-case text button in four kinds: primary, danger, quiet, lane.
ProtoButton {
    id: button

    property string title
    property string kind: "primary"

    readonly property color textColor: {
        switch (kind) {
        case "danger":
            return "white";
        case "quiet":
            return hovered ? Proto.ink : Proto.ink2;
        case "lane":
            return hovered ? Proto.laneText : Proto.onLane2;
        default:
            return Proto.onLight;
        }
    }
    readonly property color fillColor: {
        switch (kind) {
        case "danger":
            return Qt.alpha(Proto.trim, hovered ? 0.9 : 1);
        case "quiet":
            return hovered ? Qt.alpha(Proto.ink, 0.08) : "transparent";
        case "lane":
            return Qt.alpha(Proto.laneText, hovered ? 0.22 : 0.12);
        default:
            return Qt.alpha(Proto.ink, hovered ? 0.9 : 1);
        }
    }

    pressScale: 0.97
    leftPadding: 16
    rightPadding: 16
    implicitHeight: 30
    Accessible.name: title

    background: Rectangle {
        radius: 4
        color: button.fillColor
    }

    Text {
        anchors.centerIn: parent
        text: button.title.toUpperCase()
        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
        color: button.textColor
    }
}
