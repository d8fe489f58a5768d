import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A small tab in capitals; the current mode's tab is filled. A click on it always reports.
ProtoButton {
    id: tab

    property string title
    property bool active: false
    readonly property color textColor: active ? Proto.onLight : hovered ? Proto.ink : Proto.ink2
    readonly property real fillOpacity: active ? 1 : hovered ? 0.14 : 0.06

    pressScale: 0.97
    focusPolicy: Qt.NoFocus
    leftPadding: 13
    rightPadding: 13
    implicitHeight: 28
    Accessible.name: title

    background: Rectangle {
        radius: 4
        color: Qt.alpha(Proto.ink, tab.fillOpacity)
    }

    Text {
        anchors.centerIn: parent
        text: tab.title.toUpperCase()
        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.4)
        color: tab.textColor
    }
}
