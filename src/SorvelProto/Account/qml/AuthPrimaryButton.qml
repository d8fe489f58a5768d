import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto.Design
import Sorvel.Proto

// The main button of each sign-in content: full width, with a spinner while a request is out.
ProtoButton {
    id: button

    property string title

    pressScale: 0.97
    implicitHeight: 42
    focusPolicy: Qt.NoFocus
    Accessible.name: title

    background: Rectangle {
        radius: 6
        color: Proto.ink
        opacity: button.enabled ? 1 : 0.5
    }

    Item {
        width: button.width
        height: 42

        Row {
            anchors.centerIn: parent
            spacing: 8

            BusyIndicator {
                objectName: button.objectName !== "" ? button.objectName + ".spinner" : ""
                anchors.verticalCenter: parent.verticalCenter
                visible: AuthState.busy
                running: visible
                width: 16
                height: 16
                palette.dark: Proto.onLight
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.title
                font: Proto.sans(13, Font.DemiBold)
                color: Proto.onLight
            }
        }
    }
}
