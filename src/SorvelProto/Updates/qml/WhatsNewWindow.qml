import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Sorvel.Proto
import Sorvel.Proto.Design

// What the builds just updated over bring: the notes the checker holds, newest first.
Window {
    id: window

    required property var updates
    required property var windows

    objectName: "updates.whatsNew"
    title: "Что нового"
    width: 460
    height: 520
    minimumWidth: 460
    maximumWidth: 460
    minimumHeight: 520
    maximumHeight: 520
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    color: Proto.read
    // The title bar's close runs the button's action, so the notes can be asked for again.
    onClosing: windows.closeNotes()

    function spaced(size, weight, tracking) {
        const face = Proto.sans(size, weight);
        face.letterSpacing = tracking;
        return face;
    }

    Column {
        anchors.fill: parent
        anchors.margins: 28

        Text {
            text: "ЧТО НОВОГО"
            font: window.spaced(11, Font.DemiBold, 2.2)
            color: Proto.ink3
        }
        Text {
            objectName: "whatsNew.title"
            topPadding: 6
            text: window.updates.whatsNewTitle
            font: Proto.sans(24, Font.Medium)
            color: Proto.ink
        }
        Flickable {
            id: scroller

            width: parent.width
            height: parent.height - y - button.height
            clip: true
            contentWidth: width
            contentHeight: notes.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AlwaysOn
            }

            Column {
                id: notes

                width: scroller.width
                topPadding: 18
                bottomPadding: 18
                spacing: 20

                Repeater {
                    objectName: "whatsNew.notes"
                    model: window.updates.whatsNewRows

                    Column {
                        required property var modelData

                        width: notes.width
                        spacing: 8

                        Text {
                            visible: text.length > 0
                            text: modelData.heading
                            font: window.spaced(10, Font.DemiBold, 1.4)
                            color: Proto.ink3
                        }
                        Repeater {
                            model: modelData.lines

                            Row {
                                required property string modelData

                                width: notes.width
                                spacing: 8

                                Rectangle {
                                    y: 7
                                    width: 4
                                    height: 4
                                    radius: 2
                                    color: Proto.trim
                                }
                                Text {
                                    width: parent.width - 12
                                    text: modelData
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font: Proto.sans(13, Font.Normal)
                                    color: Proto.ink
                                }
                            }
                        }
                    }
                }
            }
        }
        ProtoButton {
            id: button

            objectName: "whatsNew.done"
            width: parent.width
            height: 38
            onClicked: window.windows.closeNotes()

            background: Rectangle {
                radius: 4
                color: Proto.ink
            }

            Text {
                anchors.centerIn: parent
                text: "ПОНЯТНО"
                font: window.spaced(11, Font.DemiBold, 1.4)
                color: Proto.onLight
            }
        }
    }
}
