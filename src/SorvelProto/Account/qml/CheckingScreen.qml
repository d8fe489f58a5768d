import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The waiting screen while the stored session is verified. Nothing on it moves or takes clicks.
Rectangle {
    objectName: "checkingScreen"
    color: Proto.read

    Column {
        anchors.centerIn: parent
        spacing: 16

        SorvelLogo {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 28
            markOnly: true
            color: Proto.ink
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Проверяю сессию"
            font: Proto.sans(13)
            color: Proto.ink2
        }
    }
}
