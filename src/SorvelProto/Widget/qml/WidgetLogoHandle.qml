import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The round logo that is the collapsed widget: a click opens or closes it, a drag moves it. A
// collapsed widget shows the recording in a small badge.
Item {
    id: handle

    readonly property bool collapsed: WidgetLayout.mode === "collapsed"

    width: 44
    height: 44
    Accessible.role: Accessible.Button
    Accessible.name: collapsed ? "Открыть SORVEL" : "Свернуть SORVEL"

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Proto.nav
        border.color: Qt.alpha(Proto.ink, 0.18)
        border.width: 1
    }
    SorvelLogo {
        anchors.centerIn: parent
        size: 32
        color: Proto.ink
        markOnly: true
        scale: drag.pressed ? 0.94 : 1
        Behavior on scale {
            NumberAnimation {
                duration: 120
            }
        }
    }
    Item {
        objectName: "widget.handle.badge"
        visible: RecordingState.isRecording && handle.collapsed
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: 13
        height: 13

        Rectangle {
            visible: !RecordingState.isPaused
            anchors.centerIn: parent
            width: 5
            height: 5
            radius: 2.5
            color: Proto.trim
        }
        SymbolImage {
            visible: RecordingState.isPaused
            anchors.centerIn: parent
            name: "pause.fill"
            pointSize: 8
            color: Proto.ink
        }
    }
    WidgetDragHandle {
        id: drag
        objectName: "widget.handle"
        anchors.fill: parent
    }
    Tip {
        objectName: "widget.handle.tip"
        text: "Нажми, чтобы открыть. Перетащи, чтобы переместить."
        edge: "top"
    }
}
