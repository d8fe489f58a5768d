import QtQuick
import QtQuick.Layouts
import Sorvel.Proto
import Sorvel.Proto.Design

// The line shown while an answer is prepared, with its cancel.
Item {
    id: row

    property string text

    implicitHeight: layout.implicitHeight + 32

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14

        PulseDotSmall {}
        Text {
            objectName: "chat.thinking"
            text: row.text
            textFormat: Text.PlainText
            color: Proto.ink2
            font: Proto.sans(13)
        }
        Item {
            Layout.fillWidth: true
        }
        CapsButton {
            objectName: "chat.cancel"
            title: "ОТМЕНИТЬ"
            kind: "quiet"
            onClicked: ChatState.cancelQuestion()
        }
    }
}
