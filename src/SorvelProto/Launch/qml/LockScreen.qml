import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The lock screen over the whole window while the app is locked: the mark, what is closed, the
// open button and the last failure. It asks for the password once by itself each time it comes
// up; after a cancel or a failure only the button asks again.
Rectangle {
    id: lockScreen

    objectName: "lockScreen"
    color: Proto.read

    property bool asked: false

    Component.onCompleted: {
        if (!asked) {
            asked = true;
            AppLock.unlock();
        }
    }

    Column {
        anchors.centerIn: parent

        SorvelLogo {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 30
            color: Proto.ink
            markOnly: true
        }
        Item {
            width: 1
            height: 18
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "SORVEL закрыт"
            font: Proto.sans(20, Font.Medium)
            color: Proto.ink
        }
        Item {
            width: 1
            height: 7
        }
        Text {
            objectName: "lockScreen.detail"
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: "Записи, расшифровки и заметки открываются паролем компьютера."
            font: Proto.sans(13)
            color: Proto.ink2
        }
        Item {
            width: 1
            height: 26
        }
        ProtoButton {
            objectName: "lockScreen.open"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 220
            height: 42
            enabled: !AppLock.busy
            onClicked: AppLock.unlock()

            Rectangle {
                anchors.fill: parent
                radius: 6
                color: Proto.ink
            }
            Row {
                anchors.centerIn: parent
                spacing: 8

                BusyIndicator {
                    visible: AppLock.busy
                    running: visible
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                }
                SymbolImage {
                    visible: !AppLock.busy
                    anchors.verticalCenter: parent.verticalCenter
                    name: "lock.open"
                    pointSize: 13
                    weight: Font.Medium
                    color: Proto.onLight
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Открыть"
                    font: Proto.sans(13, Font.DemiBold)
                    color: Proto.onLight
                }
            }
        }
        Item {
            width: 1
            height: 12
        }
        Text {
            objectName: "lockScreen.failure"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 300
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            // A blank keeps the line's height.
            text: AppLock.failure !== "" ? AppLock.failure : " "
            font: Proto.sans(12)
            color: Proto.trim
        }
        // Files handed over meanwhile wait for the lock to open.
        Text {
            objectName: "lockScreen.waiting"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 300
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: LockedImports.notice
            font: Proto.sans(12)
            color: Proto.ink2
        }
    }
}
