import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The screen while there is no working session: the side panel, and beside it the deletion step,
// the code step or the form, as the account state has it. The model keeps the tab and toggles as
// long as the shell keeps the screen.
FocusScope {
    id: screen

    objectName: "signInScreen"

    readonly property alias model: model
    readonly property alias content: content

    SignInScreenModel {
        id: model
    }

    Rectangle {
        anchors.fill: parent
        color: Proto.read
    }

    Rectangle {
        id: side
        objectName: "signIn.side"
        width: 420
        height: parent.height
        color: Proto.bg

        Column {
            x: 40
            y: 44
            width: parent.width - 80
            height: parent.height - 44

            Row {
                spacing: 12
                SorvelLogo {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 24
                    markOnly: true
                    color: Proto.laneText
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "SORVEL"
                    font: SorvelDesign.tracked(Proto.sans(16, Font.DemiBold), 3.4)
                    color: Proto.laneText
                }
            }
            Item {
                width: 1
                height: Math.max(24, (side.height - 44 - 24 - headline.height - note.height) / 2)
            }
            Text {
                id: headline
                width: parent.width
                text: "Записывает встречи,\nразбирает на голоса,\nотвечает по своим записям."
                font: Proto.sans(26, Font.Medium)
                lineHeightMode: Text.FixedHeight
                lineHeight: 32 + 6
                color: Proto.laneText
                wrapMode: Text.Wrap
            }
            Text {
                id: note
                width: parent.width
                topPadding: 14
                text: "Расшифровка идёт на этом компьютере. Аудио никуда не уезжает."
                font: Proto.sans(13)
                color: Proto.onLane2
                wrapMode: Text.Wrap
            }
        }
    }

    Loader {
        id: content
        objectName: "signIn.content"
        anchors.left: side.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        focus: true
        readonly property string name: model.content
        sourceComponent: model.content === "deletion" ? deletionStep : model.content === "code" ? codeStep : form
    }

    Component {
        id: form
        SignInForm {
            model: screen.model
        }
    }
    Component {
        id: codeStep
        SignInCodeStep {
            model: screen.model
        }
    }
    Component {
        id: deletionStep
        SignInDeletionStep {
        }
    }
}
