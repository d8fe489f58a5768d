import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem

// A capsule with a short status text and an optional dot whose ring can pulse.
Control {
    id: badge

    property string title
    // neutral, success, warning, danger
    property string tone: "neutral"
    property bool showsIndicator: false
    property bool isPulsing: false
    property bool pulseExpanded: false

    readonly property color textColor: ({
            "neutral": SorvelDesign.ink2,
            "success": SorvelDesign.accent2,
            "warning": SorvelDesign.accent3,
            "danger": SorvelDesign.accent
        })[tone]
    readonly property color dotColor: tone === "neutral" ? SorvelDesign.ink3 : textColor

    leftPadding: 10
    rightPadding: 10
    topPadding: 4
    bottomPadding: 4
    Accessible.name: title
    Component.onCompleted: pulseExpanded = isPulsing
    onIsPulsingChanged: pulseExpanded = isPulsing

    contentItem: Row {
        spacing: 8

        Item {
            id: indicator
            visible: badge.showsIndicator
            width: 13
            height: 13
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                anchors.centerIn: parent
                width: 7
                height: 7
                radius: 3.5
                color: badge.dotColor
            }
            Rectangle {
                id: ring
                anchors.centerIn: parent
                width: 7
                height: 7
                radius: 3.5
                visible: badge.isPulsing && !SorvelDesign.reduceMotion
                color: "transparent"
                border.width: 1
                border.color: Qt.alpha(badge.dotColor, 0.34)
                scale: 1
                opacity: 0.72

                SequentialAnimation {
                    running: ring.visible && badge.pulseExpanded
                    loops: Animation.Infinite
                    onRunningChanged: if (!running) {
                        ring.scale = 1;
                        ring.opacity = 0.72;
                    }
                    ParallelAnimation {
                        NumberAnimation { target: ring; property: "scale"; to: 1.9; duration: 1350; easing.type: Easing.InOutQuad }
                        NumberAnimation { target: ring; property: "opacity"; to: 0.08; duration: 1350; easing.type: Easing.InOutQuad }
                    }
                    ParallelAnimation {
                        NumberAnimation { target: ring; property: "scale"; to: 1; duration: 1350; easing.type: Easing.InOutQuad }
                        NumberAnimation { target: ring; property: "opacity"; to: 0.72; duration: 1350; easing.type: Easing.InOutQuad }
                    }
                }
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: badge.title
            font: SorvelDesign.label(11, Font.Medium)
            color: badge.textColor
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
    background: Rectangle {
        radius: height / 2
        color: badge.tone === "neutral" ? SorvelDesign.surface : Qt.alpha(badge.dotColor, 0.13)
        border.width: badge.tone === "neutral" ? 1 : 0
        border.color: SorvelDesign.line
    }
}
