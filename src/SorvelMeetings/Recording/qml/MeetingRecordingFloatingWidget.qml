import QtQuick
import Sorvel.DesignSystem

// The compact recording control: the design system's strip over the recording store's face.
// A host that shows it on its own uses a frameless, always-on-top Qt.Tool window that takes no
// focus.
Item {
    id: widget

    required property var store
    readonly property alias strip: strip

    implicitWidth: strip.width
    implicitHeight: strip.height

    Timer {
        interval: 1000
        repeat: true
        running: true
        triggeredOnStart: true
        onTriggered: widget.store.now = new Date()
    }

    SorvelRecordingStrip {
        id: strip
        timerText: widget.store.timerText
        timerAccessibilityLabel: widget.store.timerAccessibilityLabel
        accessibilityLabel: widget.store.accessibilityLabel
        mainButton: widget.store.mainButton
        pauseButton: widget.store.pauseButton === undefined ? null : widget.store.pauseButton
        onMain: widget.store.pressMain()
        onPause: widget.store.pressPause()
    }
}
