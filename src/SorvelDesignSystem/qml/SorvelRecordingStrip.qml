import QtQuick
import Sorvel.DesignSystem

// The floating bar of a running recording: the clock, then an optional pause button and the
// main button, on a capsule surface. It shows what it is given and reports presses.
Item {
    id: strip

    property string timerText
    property string timerAccessibilityLabel
    property string accessibilityLabel
    property var mainButton: ({})
    // Absent (null) draws no pause button.
    property var pauseButton: null
    // One pulse phase for the whole strip; the buttons write it.
    property bool pulseExpanded: false

    readonly property alias mainControl: mainControl
    readonly property alias pauseControl: pauseControl

    signal main
    signal pause

    width: 240
    height: 44
    Accessible.name: accessibilityLabel

    SorvelGlassSurface {
        anchors.fill: parent
        radius: height / 2
    }
    Row {
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 6
        spacing: 10

        Text {
            width: parent.width - buttons.width - parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            text: strip.timerText
            font: SorvelDesign.system(14, Font.Medium, true)
            color: SorvelDesign.ink
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.name: strip.timerAccessibilityLabel
        }
        Row {
            id: buttons
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            SorvelRecordingStripButton {
                id: pauseControl
                visible: strip.pauseButton !== null && strip.pauseButton !== undefined
                buttonState: strip.pauseButton || ({})
                pulseExpanded: strip.pulseExpanded
                onClicked: strip.pause()
                Component.onCompleted: if (visible) strip.pulseExpanded = !!buttonState.isActive
                onButtonStateChanged: if (visible) strip.pulseExpanded = !!buttonState.isActive
            }
            SorvelRecordingStripButton {
                id: mainControl
                buttonState: strip.mainButton
                pulseExpanded: strip.pulseExpanded
                onClicked: strip.main()
                Component.onCompleted: strip.pulseExpanded = !!buttonState.isActive
                onButtonStateChanged: strip.pulseExpanded = !!buttonState.isActive
            }
        }
    }
}
