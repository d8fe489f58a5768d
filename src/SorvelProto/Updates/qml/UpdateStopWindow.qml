import QtQuick
import QtQuick.Window
import Sorvel.Proto
import Sorvel.Proto.Design

// The running build is below the feed's minimum: a window above the others that the user cannot
// close, offering the download in the browser.
Window {
    id: window

    required property var updates
    required property var windows

    objectName: "updates.stop"
    title: "Нужно обновление"
    width: 460
    height: 300
    minimumWidth: 460
    maximumWidth: 460
    minimumHeight: 300
    maximumHeight: 300
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowStaysOnTopHint
    color: Proto.read
    // Window managers still offer a close (Alt+F4): it is refused.
    onClosing: close => close.accepted = false

    function spaced(size, weight, tracking) {
        const face = Proto.sans(size, weight);
        face.letterSpacing = tracking;
        return face;
    }

    Column {
        anchors.fill: parent
        anchors.margins: 28
        spacing: 14

        Text {
            text: "НУЖНО ОБНОВЛЕНИЕ"
            font: window.spaced(11, Font.DemiBold, 2.2)
            color: Proto.ink3
        }
        Text {
            width: parent.width
            text: "Эта версия больше не поддерживается"
            wrapMode: Text.Wrap
            font: Proto.sans(22, Font.Medium)
            color: Proto.ink
        }
        Text {
            objectName: "stop.paragraph"
            width: parent.width
            text: "У вас версия " + window.updates.versionText
                  + ". Она умеет меньше, чем нужно нынешнему SORVEL, и мы не можем ручаться за ваши записи в ней. Обновитесь - это займёт минуту, и всё, что уже разобрано, останется на месте."
            wrapMode: Text.Wrap
            font: Proto.sans(13, Font.Normal)
            color: Proto.ink2
        }
    }
    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 28
        spacing: 14

        ProtoButton {
            objectName: "stop.update"
            width: parent.width
            height: 40
            onClicked: window.updates.download()

            background: Rectangle {
                radius: 4
                color: Proto.trim
            }

            Text {
                anchors.centerIn: parent
                text: "ОБНОВИТЬ"
                font: window.spaced(11, Font.DemiBold, 1.4)
                color: "white"
            }
        }
        Text {
            width: parent.width
            text: "Записи и расшифровки лежат на этом компьютере и никуда не денутся."
            wrapMode: Text.Wrap
            font: Proto.sans(11, Font.Normal)
            color: Proto.ink3
        }
    }
}
