import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem

// One control button of the recording strip. `state` is {glyph, icon, tone, isEnabled, isBusy,
// isActive, accessibilityLabel}; glyph is "icon" (with `icon` a SorvelIcon name) or "stopSquare".
Button {
    id: button

    property var buttonState: ({})
    property bool pulseExpanded: false
    readonly property int look: SorvelRecordingStripRules.look(buttonState.tone || "", !!buttonState.isEnabled,
                                                               !!buttonState.isBusy, !!buttonState.isActive)
    readonly property color background_: [SorvelDesign.bg2, SorvelDesign.accent, SorvelDesign.ink,
                                          SorvelDesign.bg2][look]
    readonly property color foreground: [SorvelDesign.ink3, SorvelDesign.bg, SorvelDesign.bg,
                                         SorvelDesign.ink][look]

    width: 32
    height: 32
    padding: 0
    enabled: SorvelRecordingStripRules.acceptsPress(!!buttonState.isEnabled)
    opacity: SorvelRecordingStripRules.opacity(!!buttonState.isEnabled, !!buttonState.isBusy, !!buttonState.isActive)
    Accessible.name: buttonState.accessibilityLabel || ""

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: button.background_
        }
        Rectangle {
            id: ring
            anchors.fill: parent
            radius: width / 2
            visible: SorvelRecordingStripRules.showsRing(!!button.buttonState.isActive, SorvelDesign.reduceMotion)
            color: "transparent"
            border.width: 1
            border.color: Qt.alpha(SorvelDesign.accent, 0.32)
            scale: 1
            opacity: 0.72

            SequentialAnimation {
                running: ring.visible && button.pulseExpanded
                loops: Animation.Infinite
                onRunningChanged: if (!running) {
                    ring.scale = 1;
                    ring.opacity = 0.72;
                }
                ParallelAnimation {
                    NumberAnimation { target: ring; property: "scale"; to: 1.34; duration: 1400; easing.type: Easing.InOutQuad }
                    NumberAnimation { target: ring; property: "opacity"; to: 0.12; duration: 1400; easing.type: Easing.InOutQuad }
                }
                ParallelAnimation {
                    NumberAnimation { target: ring; property: "scale"; to: 1; duration: 1400; easing.type: Easing.InOutQuad }
                    NumberAnimation { target: ring; property: "opacity"; to: 0.72; duration: 1400; easing.type: Easing.InOutQuad }
                }
            }
        }
    }
    contentItem: Item {
        BusyIndicator {
            anchors.centerIn: parent
            width: 14
            height: 14
            padding: 0
            visible: SorvelRecordingStripRules.showsSpinner(!!button.buttonState.isBusy)
            running: visible
            palette.dark: button.foreground
        }
        Rectangle {
            anchors.centerIn: parent
            visible: !button.buttonState.isBusy && button.buttonState.glyph === "stopSquare"
            width: 10
            height: 10
            radius: 4
            color: button.foreground
        }
        SorvelIcon {
            anchors.centerIn: parent
            visible: !button.buttonState.isBusy && button.buttonState.glyph === "icon"
            name: button.buttonState.icon || ""
            size: 14
            strokeWidth: 1.5
            color: button.foreground
        }
    }
}
