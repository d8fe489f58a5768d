import QtQuick
import QtQuick.Window
import Sorvel.Proto.Captions

// The captions panel's own window: always on top, frameless, transparent, never taking the
// keyboard focus, moved by dragging its background.
Window {
    id: window

    required property QtObject captions
    required property QtObject consent

    title: "Живые субтитры"
    width: CaptionsText.panelWidth
    height: CaptionsText.panelHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    flags: Qt.Tool | Qt.WindowStaysOnTopHint | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus
    color: "transparent"

    LiveCaptionsPanel {
        anchors.fill: parent
        captions: window.captions
        consent: window.consent
        onDragStarted: window.startSystemMove()
    }
}
